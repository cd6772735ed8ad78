// The launcher's screen: title, menu, status panel and footer, redrawn every
// frame from LauncherApp's state, with the keyboard and mouse rules of the
// menu.
#include "launcher/screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "launcher/app.h"
#include "launcher/draw.h"
#include "launcher/style.h"

namespace launcher {

namespace {

// Panel text colours: plain text, success, warning and error, picked by verify status and by task
// and install state.
const ImVec4 kNormal(0.62f, 0.66f, 0.86f, 1.0f);
const ImVec4 kSuccess(0.55f, 0.95f, 0.45f, 1.0f);
const ImVec4 kWarning(1.0f, 0.80f, 0.25f, 1.0f);
const ImVec4 kError(1.0f, 0.42f, 0.32f, 1.0f);
const ImU32 kShadow = IM_COL32(0, 0, 10, 200);
// Passed as the last argument of every draw_fancy_text call here, so measured and drawn texts
// agree.
constexpr float kSmallCaps = 0.78f;

const char* const kDisclaimer =
    "An unofficial fan project, not affiliated with or endorsed by the game's developers, publishers or the "
    "console maker; your own copy of the game is required.";

// Per-entry multipliers of menu_base_size, in menu order (Play, Select Disc, install, Fullscreen,
// Close On Launch, Quit): Play is drawn 1.12 times the base, the two toggles 0.72 times.
constexpr float kMenuSizeFactor[kMenuItemCount] = {1.12f, 1.0f, 1.0f, 0.72f, 0.72f, 1.0f};

// The installed flag of the previous frame: the focus jumps to Play once when
// the game becomes installed.
bool previous_installed = false;

// When set, draw_frame hands the backdrop and the still parts to this painter; while null, the
// backdrop is drawn by draw_backdrop and every screen part is drawn each frame.
BackdropPainter* backdrop_painter = nullptr;
// Negative means the clock runs; zero or more pins anim_time to that value in draw_frame.
float held_clock = -1.0f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool key_pressed(ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

void wrapped(const ImVec4& colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void coloured(const ImVec4& colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// Drawn straight onto the window's draw list, so the Dummy is what moves the layout cursor past
// the heading, with 2 pixels below it.
void section_heading(const char* text, float time) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = draw_fancy_text(ImGui::GetWindowDrawList(), ImVec2(at.x + 3, at.y), 34.0f, text, kFancyNormal,
                                      time, kSmallCaps);
  ImGui::Dummy(ImVec2(size.x, size.y + 2.0f));
}

// What one frame needs to know about the state, read once.
struct Snapshot {
  bool installed = false;
  bool previous_disc = false;  // installed from another disc than the remembered one
  bool disc_ok = false;
  bool exe = false;
  bool enabled[kMenuItemCount] = {};
};

// Steps by delta with wrap-around and stops on the first enabled entry. After kMenuItemCount steps
// f is back where it started, so with nothing enabled the focus is unchanged. Example: focus 0,
// delta -1 gives (0 - 1 + 6) % 6 = 5.
void move_focus(LauncherApp& app, const Snapshot& s, int delta) {
  int f = app.focus;
  for (int i = 0; i < kMenuItemCount; ++i) {
    f = (f + delta + kMenuItemCount) % kMenuItemCount;
    if (s.enabled[f]) break;
  }
  app.focus = f;
}

// The title block. Its fancy texts are in the normal style, which does not
// move: the time given them is of no account.
void draw_title(ImDrawList* dl, float x, float y, float w, float h) {
  // The title size is limited by both width and header height. Example: w 1280, h 180 gives
  // min(104.96, 100.8) = 100.8.
  const float s = std::min(0.082f * w, 0.56f * h);
  const float t = 0.0f;
  const char* title = "Tin Lantern";
  // Called with no draw list only for the returned size, which centres the title.
  const ImVec2 title_size = draw_fancy_text(nullptr, ImVec2(0, 0), s, title, kFancyNormal, t, kSmallCaps);
  const float title_top = y + 0.14f * h;
  draw_fancy_text(dl, ImVec2(x + (w - title_size.x) * 0.5f, title_top), s, title, kFancyNormal, t, kSmallCaps);

  const char* subtitle = "PC RECOMPILATION";
  // The subtitle scales with the title but never drops below 13.
  const float ss = std::max(0.26f * s, 13.0f);
  const float spacing = 0.55f * ss;
  const float sub_w = draw_spaced_text(nullptr, font_bold, ss, ImVec2(0, 0), 0, subtitle, spacing);
  const ImVec2 sub(x + (w - sub_w) * 0.5f, title_top + title_size.y + 0.06f * h);
  // Drawn twice: a dark copy one pixel right and two down as a shadow, then the text itself.
  draw_spaced_text(dl, font_bold, ss, ImVec2(sub.x + 1, sub.y + 2), kShadow, subtitle, spacing);
  draw_spaced_text(dl, font_bold, ss, sub, IM_COL32(235, 238, 255, 255), subtitle, spacing);

  const float ds = 13.0f;
  const ImVec2 dsize = font_small->CalcTextSizeA(ds, FLT_MAX, 0.0f, kDisclaimer);
  dl->AddText(font_small, ds, ImVec2(x + (w - dsize.x) * 0.5f, sub.y + ss + 0.07f * h), IM_COL32(150, 158, 210, 200),
              kDisclaimer);
}

// Where each menu entry goes: its text size, the left edge and width of its
// label and value together, and its top.
struct MenuEntry {
  float size, x, width, y, label_width;
};

struct Menu {
  float x, w;
  const char* labels[kMenuItemCount];
  const char* values[kMenuItemCount];
  MenuEntry entries[kMenuItemCount];
};

// Entries are stacked from the top with a gap of 0.3 times the base size, and the stack is centred
// vertically when it fits. Example: mh 500 gives d = 52.5, clamped to 50, and gap 15. total = 50 ×
// 5.56 × 1.05 + 6 × 15 = 381.9, so the stack starts 59.05 below my. A taller stack starts at my,
// because of the max with zero.
Menu menu_of(const char* const (&labels)[kMenuItemCount], const char* const (&values)[kMenuItemCount], float mx,
             float my, float mw, float mh) {
  Menu m{};
  m.x = mx;
  m.w = mw;
  const float d = menu_base_size(mh);
  const float gap = 0.3f * d;
  float total = 0;
  for (float factor : kMenuSizeFactor) total += d * factor * 1.05f + gap;
  float y = my + std::max(0.0f, (mh - total) * 0.5f);
  for (int i = 0; i < kMenuItemCount; ++i) {
    m.labels[i] = labels[i];
    m.values[i] = values[i];
    MenuEntry& e = m.entries[i];
    e.size = d * kMenuSizeFactor[i];
    e.label_width = draw_fancy_text(nullptr, ImVec2(0, 0), e.size, labels[i], kFancyNormal, 0.0f, kSmallCaps).x;
    e.width = e.label_width;
    // The value follows the label after half the entry size, at 0.62 of its size. e.x centres
    // label and value together.
    if (values[i] != nullptr) {
      e.width += 0.5f * e.size + font_bold->CalcTextSizeA(0.62f * e.size, FLT_MAX, 0.0f, values[i]).x;
    }
    e.x = mx + (mw - e.width) * 0.5f;
    e.y = y;
    y += e.size * 1.05f + gap;
  }
  return m;
}

Menu menu_of(const StillScreen& still) {
  const ScreenLayout l = screen_layout(still.p0, ImVec2(still.p1.x - still.p0.x, still.p1.y - still.p0.y));
  return menu_of(still.labels, still.values, l.menu_min.x, l.menu_min.y, l.menu_max.x - l.menu_min.x,
                 l.menu_max.y - l.menu_min.y);
}

void draw_menu_entry(ImDrawList* dl, const Menu& m, int i, int style, float t) {
  const MenuEntry& e = m.entries[i];
  // The highlight is two gradients meeting at the menu's middle: transparent at the menu's edges,
  // alpha 38 in the centre, reaching 4 pixels above and below the entry.
  if (style == kFancyFocused) {
    const ImU32 edge = IM_COL32(255, 150, 0, 0);
    const ImU32 centre = IM_COL32(255, 150, 0, 38);
    const float top = e.y - 4.0f;
    const float bottom = e.y + e.size * 1.05f + 4.0f;
    const float mid = m.x + m.w * 0.5f;
    dl->AddRectFilledMultiColor(ImVec2(m.x, top), ImVec2(mid, bottom), edge, centre, centre, edge);
    dl->AddRectFilledMultiColor(ImVec2(mid, top), ImVec2(m.x + m.w, bottom), centre, edge, edge, centre);
  }
  draw_fancy_text(dl, ImVec2(e.x, e.y), e.size, m.labels[i], style, t, kSmallCaps);

  if (m.values[i] != nullptr) {
    const float value_size = 0.62f * e.size;
    // Values come from menu_texts as "ON" or "OFF"; only "ON" has 'N' second.
    const bool on = m.values[i][1] == 'N';
    // Sits half the value size below the label's top, with the same shadow offset as the subtitle.
    const ImVec2 at(e.x + e.label_width + 0.5f * e.size, e.y + 0.5f * value_size);
    dl->AddText(font_bold, value_size, ImVec2(at.x + 1, at.y + 2), kShadow, m.values[i]);
    dl->AddText(font_bold, value_size, at, on ? IM_COL32(140, 255, 110, 255) : IM_COL32(170, 180, 230, 255),
                m.values[i]);
  }
}

// The labels and values of the menu for this frame's state.
void menu_texts(LauncherApp& app, const Snapshot& s, const char* (&labels)[kMenuItemCount],
                const char* (&values)[kMenuItemCount]) {
  const char* install_label = "Install Game";
  // Not installed: Install Game. Installed with a usable kit, no game executable and the same
  // disc: Build Game. Any other installed state: Reinstall.
  if (s.installed) install_label = (app.kit_ok && !s.exe && !s.previous_disc) ? "Build Game" : "Reinstall";
  const char* const names[kMenuItemCount] = {"Play", "Select Disc", install_label, "Fullscreen", "Close On Launch",
                                             "Quit"};
  for (int i = 0; i < kMenuItemCount; ++i) {
    labels[i] = names[i];
    values[i] = nullptr;
  }
  // Held only to read the two settings shown as toggle values.
  std::lock_guard<std::mutex> lock(app.state_mutex);
  values[3] = app.settings.fullscreen ? "ON" : "OFF";
  values[4] = app.settings.close_on_launch ? "ON" : "OFF";
}

// The mouse on the menu: moving over an enabled entry focuses it, a click
// activates it.
void menu_mouse(LauncherApp& app, const Snapshot& s, const Menu& m) {
  const ImGuiIO& io = ImGui::GetIO();
  // Only when the launcher window itself is hovered, so the panel's child windows do not count.
  if (!ImGui::IsWindowHovered()) return;
  const bool mouse_moved = io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f;
  for (int i = 0; i < kMenuItemCount; ++i) {
    if (!s.enabled[i]) continue;
    const MenuEntry& e = m.entries[i];
    const ImVec2 a(e.x - 12.0f, e.y - 4.0f);
    // The hit area pads the entry by 12 pixels sideways and 4 above and below its line height.
    const ImVec2 b(e.x + e.width + 12.0f, e.y - 4.0f + e.size * 1.05f + 8.0f);
    if (ImGui::IsMouseHoveringRect(a, b, false)) {
      // Focus follows the pointer only when it moves, so a still pointer over an entry does not
      // take the focus back after arrow keys moved it.
      if (mouse_moved) app.focus = i;
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        app.focus = i;
        app.activate(static_cast<MenuItem>(i));
      }
    }
  }
}

int entry_style(const Snapshot& s, int focus, int i) {
  return !s.enabled[i] ? kFancyDisabled : (focus == i ? kFancyFocused : kFancyNormal);
}

// A bar width of -110 leaves room for the Cancel button, which fills the rest of the line. Cancel
// only raises cancel_requested.
void progress_block(LauncherApp& app, TaskKind kind) {
  char text[kProgressTextSize];
  const float f = progress_text(app, kind, text);
  draw_progress_bar(f, ImVec2(-110.0f, 30.0f), text);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(-FLT_MIN, 30.0f))) app.cancel_requested = true;
}

void draw_disc_section(LauncherApp& app, TaskKind task) {
  // The lock covers the whole section because the verify result and its strings are read while
  // drawing.
  std::lock_guard<std::mutex> lock(app.state_mutex);
  if (task == TaskKind::Verify) {
    coloured(kNormal, "Reading the whole disc to check it...");
  } else if (app.has_result) {
    const gc::VerifyResult& r = app.result;
    const ImVec4& colour = r.status == gc::VerifyStatus::Verified     ? kSuccess
                           : r.status == gc::VerifyStatus::Unverified ? kWarning
                                                                      : kError;
    ImGui::PushFont(font_bold);
    coloured(colour, gc::status_name(r.status).c_str());
    ImGui::PopFont();
    if (!r.header.id.empty()) {
      // The disc number is shown one higher than stored.
      ImGui::TextColored(kNormal, "%s   |   %s   |   Rev %d   |   Disc %d", r.header.title.c_str(), r.header.id.c_str(),
                         static_cast<int>(r.header.revision), static_cast<int>(r.header.disc_number) + 1);
    }
    ImGui::PushFont(font_small);
    if (!r.format.empty()) ImGui::TextColored(kNormal, "Image: %s", r.format.c_str());
    if (!r.sha1.empty()) ImGui::TextColored(kNormal, "SHA-1: %s", r.sha1.c_str());
    if (!r.label.empty()) ImGui::TextColored(kNormal, "Matches: %s", r.label.c_str());
    ImGui::PopFont();
  } else {
    wrapped(kNormal,
            "Choose your Gallant Gus: Far Quest disc image: an .iso / .gcm dump or a Dolphin image (.rvz, .wia, "
            ".gcz, .ciso). You can also drop it on this window.");
  }
}

void draw_path_row(LauncherApp& app, TaskKind task) {
  // The path, Browse and Verify are disabled while any task runs or the disc chooser is open.
  ImGui::BeginDisabled(task != TaskKind::None || app.choosing_disc);
  // Leaves 190 pixels for Browse (85) and Verify, which takes what remains.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 190.0f);
  const bool enter = ImGui::InputTextWithHint("##rom", "Path to your disc image", app.path_buffer,
                                              sizeof app.path_buffer, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (ImGui::Button("Browse", ImVec2(85.0f, 0.0f))) app.activate(MenuItem::SelectDisc);
  ImGui::SameLine();
  const bool verify = ImGui::Button("Verify", ImVec2(-FLT_MIN, 0.0f));
  // Enter in the field works like Verify; an empty path starts nothing.
  if ((verify || enter) && app.path_buffer[0] != 0) app.verify_path(std::string(app.path_buffer));
  ImGui::EndDisabled();
}

void draw_game_section(LauncherApp& app, const Snapshot& s, TaskKind task) {
  // The branch order matters: a running task wins, and the previous-disc warning comes before any
  // installed message.
  if (task == TaskKind::Install) {
    coloured(kNormal, "Step 1: copying the game's files out of your disc image...");
    progress_block(app, task);
  } else if (task == TaskKind::Build) {
    wrapped(kNormal, "Step 2: building the game on this PC from your disc. This takes a few minutes.");
    progress_block(app, task);
  } else if (s.installed && s.previous_disc) {
    wrapped(kWarning, (std::string(LauncherApp::kFromPreviousDisc) + ".").c_str());
  } else if (s.installed && s.exe) {
    ImGui::PushFont(font_bold);
    coloured(kSuccess, "Installed");
    ImGui::PopFont();
    ImGui::SameLine();
    coloured(kNormal, "and built on this PC. Ready to play.");
  } else if (s.installed && app.kit_ok) {
    wrapped(kWarning, "Game files installed, but the game hasn't been built yet. Choose Build Game.");
  } else if (s.installed) {
    ImGui::PushFont(font_bold);
    coloured(kSuccess, "Installed");
    ImGui::PopFont();
    ImGui::SameLine();
    coloured(kNormal, "in game_data next to the launcher.");
  } else if (!s.disc_ok) {
    coloured(kNormal, "Waiting for a verified disc.");
  } else if (app.kit_ok) {
    char text[512];
    install_explanation(app.kit, text, sizeof text);
    wrapped(kNormal, text);
  } else {
    wrapped(kNormal,
            "Install Game copies the game's files (about 1.3 GB) out of the disc image into game_data next to the "
            "launcher.");
  }
}

void draw_step_badges(const Snapshot& s, bool ready) {
  struct BadgeLook {
    ImU32 fill, outline, label;
  };
  const BadgeLook done{IM_COL32(40, 120, 40, 200), IM_COL32(140, 255, 110, 200), IM_COL32(255, 255, 255, 255)};
  const BadgeLook current{IM_COL32(150, 80, 0, 200), IM_COL32(255, 170, 40, 230), IM_COL32(255, 255, 255, 255)};
  const BadgeLook pending{IM_COL32(20, 24, 70, 200), IM_COL32(90, 100, 170, 160), IM_COL32(150, 160, 210, 255)};
  // Step 1 is done once the disc is verified or the game is installed. Step 2 is done when ready,
  // current after step 1, else pending. Step 3 is done only when ready.
  const bool e = s.disc_ok || s.installed;
  const BadgeLook* looks[3] = {e ? &done : &current, ready ? &done : (e ? &current : &pending), ready ? &done : &pending};
  const char* labels[3] = {"1  Disc verified", "2  Game installed", "3  Ready to play"};

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos();
  const ImVec2 ws = ImGui::GetWindowSize();
  const float avail = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
  // Three equal badges with two 10-pixel gaps. Example: avail 600 gives bw (600 - 20) / 3 =
  // 193.33.
  const float bw = (avail - 20.0f) / 3.0f;
  // Placed on the bottom 36 pixels of the current window: the panel child, since the flow child
  // has already ended.
  const float top = wp.y + ws.y - 36.0f;
  for (int i = 0; i < 3; ++i) {
    const ImVec2 a(wp.x + static_cast<float>(i) * (bw + 10.0f), top);
    const ImVec2 b(a.x + bw, top + 34.0f);
    dl->AddRectFilled(a, b, looks[i]->fill, 17.0f);
    dl->AddRect(a, b, looks[i]->outline, 17.0f, 0, 1.5f);
    const ImVec2 ts = font_bold->CalcTextSizeA(16.0f, FLT_MAX, 0.0f, labels[i]);
    dl->AddText(font_bold, 16.0f, ImVec2(a.x + (bw - ts.x) * 0.5f, a.y + (34.0f - ts.y) * 0.5f), looks[i]->label,
                labels[i]);
  }
}

// The panel's contents (its frame is one of the still parts).
void draw_panel(LauncherApp& app, const Snapshot& s, ImVec2 p0, ImVec2 p1) {
  ImGui::SetCursorScreenPos(ImVec2(p0.x + 20.0f, p0.y + 16.0f));
  ImGui::BeginChild("##panel", ImVec2(p1.x - p0.x - 40.0f, p1.y - p0.y - 32.0f), false, ImGuiWindowFlags_NoBackground);
  // The texts flow in a region of their own that ends above the step badges:
  // a long message (a failed build names its log file) scrolls there instead
  // of running under the badges.
  ImGui::BeginChild("##panel_flow", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 44.0f), false,
                    ImGuiWindowFlags_NoBackground);

  section_heading("Disc Image", app.anim_time);
  // Read before the path row and read again after it, because Verify or Enter there can start a
  // verify task in this frame.
  TaskKind task = app.task.load();
  draw_disc_section(app, task);
  ImGui::Spacing();
  draw_path_row(app, task);
  task = app.task.load();
  if (task == TaskKind::Verify) progress_block(app, task);

  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  section_heading("Game", app.anim_time);
  // State is read again here: a key press, a click or the path row earlier in this frame may have
  // changed it since the snapshot.
  Snapshot now = s;
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    now.disc_ok = app.disc_ok();
    now.installed = app.settings.installed;
    now.previous_disc = app.installed_from_previous_disc_locked();
  }
  now.exe = app.game_exe_exists();
  draw_game_section(app, now, task);

  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    // A message is shown only while no task runs, so progress and a stale result never appear
    // together.
    if (!app.message.empty() && app.task.load() == TaskKind::None) {
      ImGui::Dummy(ImVec2(0.0f, 6.0f));
      wrapped(app.message_is_error ? kError : kNormal, app.message.c_str());
    }
  }

  ImGui::EndChild();

  // Ready means installed and, with a usable kit, also built; without the kit, installing is the
  // last step.
  draw_step_badges(now, now.installed && (now.exe || !app.kit_ok));
  ImGui::EndChild();
}

void draw_footer(ImDrawList* dl, ImVec2 f0, ImVec2 f1, bool task_running) {
  const float fh = f1.y - f0.y;
  dl->AddRectFilledMultiColor(f0, f1, IM_COL32(70, 72, 90, 150), IM_COL32(70, 72, 90, 150),
                              IM_COL32(30, 32, 44, 200), IM_COL32(30, 32, 44, 200));
  dl->AddRectFilled(f0, ImVec2(f1.x, f0.y + 1.0f), IM_COL32(255, 255, 255, 50));

  // Key hints are 0.56 of the footer height, vertically centred, 26 pixels apart. The Esc hint
  // appears only while a task runs.
  const float kh = 0.56f * fh;
  const float y = f0.y + (fh - kh) * 0.5f;
  float x = f0.x + 18.0f;
  x += draw_key_hint(dl, ImVec2(x, y), kh, "Enter", "Select", IM_COL32(40, 170, 60, 255)) + 26.0f;
  x += draw_key_hint(dl, ImVec2(x, y), kh, "Up/Down", "Move", IM_COL32(60, 90, 200, 255)) + 26.0f;
  if (task_running) {
    draw_key_hint(dl, ImVec2(x, y), kh, "Esc", "Cancel", IM_COL32(200, 40, 40, 255));
  }

  const char* drop = "Drop a disc image anywhere on this window";
  const float ds = 0.6f * kh;
  const ImVec2 size = font_small->CalcTextSizeA(ds, FLT_MAX, 0.0f, drop);
  // Right-aligned 20 pixels from the footer's right edge, at 0.6 of the hint height.
  dl->AddText(font_small, ds, ImVec2(f1.x - 20.0f - size.x, f0.y + (fh - size.y) * 0.5f), IM_COL32(190, 195, 230, 220),
              drop);
}

// The title, the menu (the focused entry too when `with_focus`), the panel's
// frame and the footer, in the screen's order.
void draw_screen_parts(ImDrawList* dl, const StillScreen& still, bool with_focus, float t) {
  const ImVec2 size(still.p1.x - still.p0.x, still.p1.y - still.p0.y);
  const ScreenLayout l = screen_layout(still.p0, size);
  draw_title(dl, still.p0.x, still.p0.y, size.x, l.header_height);
  const Menu m = menu_of(still);
  for (int i = 0; i < kMenuItemCount; ++i) {
    // Without with_focus the focused entry is left out so draw_frame can draw it animated on top.
    if (i == still.focus && !with_focus) continue;
    draw_menu_entry(dl, m, i, still.styles[i], t);
  }
  draw_panel_frame(dl, l.panel_min, l.panel_max);
  draw_footer(dl, ImVec2(still.p0.x, still.p1.y - l.footer_height), still.p1, still.task_running);
}

}  // namespace

// Example: h 720 gives header 180 (clamped to 120..210), footer 54 clamped to 52, and content
// bottom 720 - 52 - 25.2 = 642.8 below y0. The menu spans 4% to 45% of the width, the panel 46% to
// 96%.
ScreenLayout screen_layout(ImVec2 pos, ImVec2 size) {
  const float x0 = pos.x, y0 = pos.y, w = size.x, h = size.y;
  const float x1 = x0 + w, y1 = y0 + h;
  ScreenLayout l;
  l.header_height = clampf(0.25f * h, 120.0f, 210.0f);
  l.footer_height = clampf(0.075f * h, 36.0f, 52.0f);
  l.content_bottom = y1 - l.footer_height - 0.035f * h;
  l.menu_min = ImVec2(x0 + 0.04f * w, y0 + l.header_height);
  l.menu_max = ImVec2(x0 + 0.45f * w, l.content_bottom);
  l.panel_min = ImVec2(x0 + 0.46f * w, y0 + l.header_height);
  l.panel_max = ImVec2(x1 - 0.04f * w, l.content_bottom);
  return l;
}

void install_explanation(const builder::BuildKit& kit, char* out, size_t size) {
  if (kit.toolchain_url.empty()) {
    // A kit that uses the system's compiler downloads nothing.
    std::snprintf(out, size,
                  "Install Game copies the game's files out of your disc (about 1.3 GB), then builds the game on "
                  "this PC. Nothing from the game is ever downloaded.");
  } else {
    std::snprintf(out, size,
                  "Install Game copies the game's files out of your disc (about 1.3 GB), then builds the game on "
                  "this PC. The first time it downloads the free %s compiler (about %d MB) from its official "
                  "release. Nothing from the game is ever downloaded.",
                  kit.toolchain_name.c_str(), static_cast<int>(kit.toolchain_size_mb));
  }
}

float progress_text(LauncherApp& app, TaskKind kind, char (&out)[kProgressTextSize]) {
  const uint64_t done = app.progress_done.load();
  const uint64_t total = app.progress_total.load();
  // A zero total is treated as 1, so no division by zero; f is the fraction done.
  const float f = static_cast<float>(static_cast<double>(done) / static_cast<double>(total == 0 ? 1 : total));
  const int percent = static_cast<int>(100.0f * f);
  // sizeof out is the whole array's size, since out is a reference to an array.
  if (app.cancel_requested.load()) {
    // Until the work has stopped (closing the window waits for that too).
    std::snprintf(out, sizeof out, "Cancelling...");
  } else if (kind == TaskKind::Build) {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    const char* label = app.step_text.empty() ? "Building the game" : app.step_text.c_str();
    std::snprintf(out, sizeof out, "%s  %d%%", label, percent);
  } else {
    std::snprintf(out, sizeof out, "%s  %d%%", kind == TaskKind::Verify ? "Checking disc" : "Copying the game files",
                  percent);
  }
  return f;
}

// Example: a menu 400 high gives 42; under about 248 the size stays 26, above about 476 it stays
// 50.
float menu_base_size(float menu_height) { return clampf(0.105f * menu_height, 26.0f, 50.0f); }

void use_backdrop_painter(BackdropPainter* painter) { backdrop_painter = painter; }


void hold_animation_clock(float seconds) { held_clock = seconds; }

// Floats are compared exactly. Texts are equal when they are the same pointer or both non-null
// with equal characters, so null equals only null.
bool same_still_screen(const StillScreen& a, const StillScreen& b) {
  auto same_point = [](ImVec2 p, ImVec2 q) { return p.x == q.x && p.y == q.y; };
  auto same_text = [](const char* x, const char* y) {
    return x == y || (x != nullptr && y != nullptr && std::strcmp(x, y) == 0);
  };
  if (!same_point(a.p0, b.p0) || !same_point(a.p1, b.p1) || !same_point(a.clip_min, b.clip_min) ||
      !same_point(a.clip_max, b.clip_max) || a.focus != b.focus || a.task_running != b.task_running) {
    return false;
  }
  for (int i = 0; i < kMenuItemCount; ++i) {
    if (!same_text(a.labels[i], b.labels[i]) || !same_text(a.values[i], b.values[i]) || a.styles[i] != b.styles[i]) {
      return false;
    }
  }
  return true;
}

void draw_still_screen(ImDrawList* dl, const StillScreen& still) {
  // Clipped to the rectangle recorded in the still screen, without the focused entry and at time
  // 0, so it matches the parts draw_frame would otherwise draw.
  dl->PushClipRect(still.clip_min, still.clip_max, false);
  draw_screen_parts(dl, still, false, 0.0f);
  dl->PopClipRect();
}

void LauncherApp::draw_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  // A held clock replaces the time outright; otherwise it advances by the frame's delta.
  anim_time = held_clock >= 0.0f ? held_clock : anim_time + io.DeltaTime;

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 pos = viewport->WorkPos;
  const ImVec2 size = viewport->WorkSize;
  const ImVec2 end(pos.x + size.x, pos.y + size.y);

  Snapshot s;
  // Run again after an activation, which can change install, disc or chooser state within this
  // frame.
  auto refresh = [&] {
    {
      std::lock_guard<std::mutex> lock(state_mutex);
      s.installed = settings.installed;
      s.previous_disc = installed_from_previous_disc_locked();
      s.disc_ok = disc_ok();
    }
    s.exe = game_exe_exists();
    // While the disc chooser is open the whole menu waits for its answer.
    for (int i = 0; i < kMenuItemCount; ++i) s.enabled[i] = !choosing_disc && is_enabled(static_cast<MenuItem>(i));
  };
  refresh();

  // Menu keys wait while a text field wants input or the disc chooser is open. Escape below still
  // cancels a running task.
  if (!io.WantTextInput && !choosing_disc) {
    if (key_pressed(ImGuiKey_DownArrow, true)) move_focus(*this, s, +1);
    if (key_pressed(ImGuiKey_UpArrow, true)) move_focus(*this, s, -1);
    if (key_pressed(ImGuiKey_Enter, false) || key_pressed(ImGuiKey_KeyPadEnter, false) ||
        key_pressed(ImGuiKey_Space, false)) {
      activate(static_cast<MenuItem>(focus));
      refresh();
    }
  }
  if (key_pressed(ImGuiKey_Escape, false) && task.load() != TaskKind::None) cancel_requested = true;

  // A focus out of range or on a disabled entry moves to the first enabled one; with none enabled
  // it stays as it was.
  if (focus < 0 || focus >= kMenuItemCount || !s.enabled[focus]) {
    for (int i = 0; i < kMenuItemCount; ++i) {
      if (s.enabled[i]) {
        focus = i;
        break;
      }
    }
  }
  // Runs after the repair above, so the jump to Play on the frame the game becomes installed wins.
  if (s.installed && !previous_installed) focus = static_cast<int32_t>(MenuItem::Play);
  previous_installed = s.installed;

  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  // A transparent full-work-area window that never moves, scrolls or comes to the front, so the
  // background list behind it stays visible.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##launcher", nullptr, flags);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ScreenLayout l = screen_layout(pos, size);

  // The menu's texts and places are settled (and the mouse handled) before
  // anything is drawn: the still parts are drawn from them.
  StillScreen still;
  still.p0 = pos;
  still.p1 = end;
  still.clip_min = dl->GetClipRectMin();
  still.clip_max = dl->GetClipRectMax();
  menu_texts(*this, s, still.labels, still.values);
  const Menu menu = menu_of(still);
  menu_mouse(*this, s, menu);
  // Styles are settled after menu_mouse, since hovering or clicking may have moved the focus.
  for (int i = 0; i < kMenuItemCount; ++i) still.styles[i] = entry_style(s, focus, i);
  still.focus = focus;
  still.task_running = task.load() != TaskKind::None;

  bool still_painted = false;
  if (backdrop_painter != nullptr) {
    // The painter reports whether it drew the still parts too. If so, only the focused entry is
    // drawn on the window list; otherwise every part is drawn here.
    still_painted = backdrop_painter->paint(ImGui::GetBackgroundDrawList(), pos, end, anim_time, &still);
  } else {
    draw_backdrop(ImGui::GetBackgroundDrawList(), pos, end, anim_time);
  }
  if (still_painted) {
    if (focus >= 0 && focus < kMenuItemCount) draw_menu_entry(dl, menu, focus, still.styles[focus], anim_time);
  } else {
    draw_screen_parts(dl, still, true, anim_time);
  }
  // The panel's contents are drawn every frame either way; only its frame belongs to the still
  // parts.
  draw_panel(*this, s, l.panel_min, l.panel_max);
  ImGui::End();
}

}  // namespace launcher
