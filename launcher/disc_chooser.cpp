/*
 * Runs the desktop's open-file dialog on a thread that shares a State with the chooser. open
 * starts the thread, which fills path and error and then sets done. take_answer joins the thread
 * and hands both over only after done is set. The destructor asks the dialog to cancel and waits
 * briefly.
 */
#include "launcher/disc_chooser.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace launcher {
namespace {

const std::vector<std::pair<std::string, std::string>> kDiscFilters = {
    {"GameCube disc image (*.iso;*.gcm;*.rvz;*.wia;*.gcz;*.ciso)", "*.iso;*.gcm;*.rvz;*.wia;*.gcz;*.ciso"},
    {"All files (*.*)", "*.*"},
};

// How long closing waits for a dialog to go away before leaving it to the
// process's end.
constexpr auto kCloseWait = std::chrono::seconds(2);

}  // namespace

DiscChooser::~DiscChooser() {
  if (!thread_.joinable()) return;
  state_->cancel = true;
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  // Polls done every 10 ms for at most kCloseWait. A dialog still open after that is detached, and
  // the shared State the thread holds keeps its fields alive.
  while (!state_->done.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (state_->done.load()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool DiscChooser::open(const std::string& title) {
  if (state_ != nullptr) return false;
  auto state = std::make_shared<State>();
  thread_ = std::thread([state, title] {
    state->path = platform::open_file_dialog(title, kDiscFilters, state->error, &state->cancel);
    state->done = true;
  });
  state_ = std::move(state);
  return true;
}

bool DiscChooser::take_answer(std::string& path, std::string& error) {
  if (state_ == nullptr || !state_->done.load()) return false;
  thread_.join();
  path = std::move(state_->path);
  error = std::move(state_->error);
  state_.reset();
  return true;
}

}  // namespace launcher
