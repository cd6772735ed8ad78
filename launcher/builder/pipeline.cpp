// The build: toolchain, recompiler, compile jobs side by side, link, and the
// new game executable put in place of the old one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "launcher/builder/folders.h"
#include "launcher/builder/game_builder.h"
#include "launcher/builder/path_join.h"
#include "platform/environment.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxJobs = 16;

// The recompiler's address table: without it the runtime links a game that
// holds no game code.
constexpr const char* kFunctionTable = "func_table.cpp";

struct Job {
  platform::ProcessHandle process;
  size_t source = 0;
};

// The .cpp files at the top of `dir`, sorted by name.
std::vector<std::string> list_sources(const std::string& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(platform::path_from_utf8(dir), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".cpp") found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> sources;
  for (const fs::path& path : found) sources.push_back(platform::path_to_utf8(path));
  return sources;
}

std::string stem_of(const std::string& path) { return platform::path_to_utf8(platform::path_from_utf8(path).stem()); }

std::string name_of(const std::string& path) {
  return platform::path_to_utf8(platform::path_from_utf8(path).filename());
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(platform::path_from_utf8(path), ec);
}

// ccache (the ccache kit's compiler) takes an object from its cache only for
// the same compile line, and the paths in a compile line are those of its
// installation folder. Every one of them lies in the kit folder (the runtime
// headers, the sources, the objects), so with CCACHE_BASEDIR naming it ccache
// rewrites them relative to the compile's working folder, and the compiles of
// every installation folder share the cache. The compile jobs inherit it; a
// value the user gave is kept, and other compilers ignore it.
void share_compile_cache_across_folders(const std::string& kit_dir) {
  static const bool users_own = std::getenv("CCACHE_BASEDIR") != nullptr;
  if (users_own || !platform::path_from_utf8(kit_dir).is_absolute()) return;
  const char* now = std::getenv("CCACHE_BASEDIR");
  if (!now || now != kit_dir) platform::set_environment_variable("CCACHE_BASEDIR", kit_dir);
}

}  // namespace

bool GameBuilder::fail(std::string& error, const std::string& text) const {
  error = text;
  log("error: " + text);
  return false;
}

bool GameBuilder::build_new(const BuildKit& kit, const std::string& game_data_dir, const std::string& exe_path,
                            const BuildProgressFn& progress, const std::atomic<bool>& cancel, std::string& error) {
  const std::string work = join_path(kit.dir, "work");
  const std::string logs = join_path(work, "logs");
  const std::string recompiled = join_path(work, "recompiled");
  const std::string obj = join_path(work, "obj");
  // Whatever an earlier build left must go: an old source or object would
  // end up in this game.
  std::string remove_error;
  if (!remove_tree(logs, &remove_error) || !remove_tree(recompiled, &remove_error) ||
      !remove_tree(obj, &remove_error)) {
    make_folders(logs);
    log_path = join_path(logs, "build.log");
    log("Tin Lantern game build");
    return fail(error, remove_error);
  }
  make_folders(logs);
  make_folders(obj);

  log_path = join_path(logs, "build.log");
  log("Tin Lantern game build");
  progress("Preparing the compiler", 0);
  if (!get_toolchain(kit, progress, cancel, error)) return fail(error, error);

  progress("Translating the game code", 0);
  const std::string main_dol = join_path(join_path(game_data_dir, "sys"), "main.dol");
  {
    std::error_code ec;
    if (!fs::exists(fs::status(platform::path_from_utf8(main_dol), ec))) {
      return fail(error, "game data is not installed (sys/main.dol missing)");
    }
  }
  const std::string recomp_log = join_path(logs, "recomp.log");
  std::vector<std::string> recomp_args = {kit.recomp, main_dol, recompiled, "--no-comments"};
  if (!kit.symbols.empty()) {
    recomp_args.push_back("--map");
    recomp_args.push_back(kit.symbols);
  }
  std::string run_error;
  if (!run(recomp_args, kit.dir, recomp_log, cancel, run_error)) {
    return fail(error, "translating the game code failed (" + run_error + "); see " + recomp_log);
  }
  if (cancel.load()) return fail(error, "cancelled");

  // work/recompiled was emptied above: every source in it is this run's.
  const std::vector<std::string> sources = list_sources(recompiled);
  if (sources.empty()) return fail(error, "the translator produced no code; see " + recomp_log);
  unsigned processors = platform::processor_count();
  const size_t jobs = processors == 0 ? 1 : std::min(processors, kMaxJobs);
  log("compiling " + std::to_string(sources.size()) + " files with " + std::to_string(jobs) + " jobs");
  std::vector<std::string> objects;
  for (const std::string& source : sources) objects.push_back(join_path(obj, stem_of(source) + ".o"));

  size_t next = 0;
  size_t done = 0;
  bool failed = false;
  std::vector<Job> running;
  auto report = [&] {
    progress("Compiling the game (" + std::to_string(done) + " of " + std::to_string(sources.size()) + " files)",
             double(done) / double(sources.size()));
  };
  auto compile_log = [&](size_t index) { return join_path(logs, stem_of(sources[index]) + ".log"); };
  share_compile_cache_across_folders(kit.dir);
  report();
  for (;;) {
    while (!failed && !cancel.load() && next < sources.size() && running.size() < jobs) {
      std::vector<std::string> args = {kit.compiler};
      args.insert(args.end(), kit.compiler_flags.begin(), kit.compiler_flags.end());
      args.insert(args.end(), kit.cxxflags.begin(), kit.cxxflags.end());
      args.insert(args.end(), {"-I" + recompiled, "-c", sources[next], "-o", objects[next]});
      std::string start_error;
      platform::ProcessHandle process = platform::start_process(args, recompiled, compile_log(next), start_error);
      if (!process) {
        failed = true;
        error = start_error;
        break;
      }
      running.push_back(Job{std::move(process), next});
      next++;
    }
    if (cancel.load()) {
      // Every job is ended first, then all are waited for once.
      std::vector<platform::ProcessHandle*> handles;
      for (Job& job : running) handles.push_back(&job.process);
      platform::kill_processes(handles);
      running.clear();
    }
    for (auto job = running.begin(); job != running.end();) {
      int32_t exit_code = 0;
      if (!platform::poll_process(job->process, exit_code)) {
        ++job;
        continue;
      }
      size_t index = job->source;
      job = running.erase(job);
      if (exit_code != 0 && !failed) {
        failed = true;
        const int signal = platform::ending_signal(exit_code);
        error = "compiling " + name_of(sources[index]) +
                (signal != 0 ? " was killed by signal " + std::to_string(signal) : std::string(" failed")) +
                "; see " + compile_log(index);
      }
      done++;
      report();
    }
    if (running.empty() && (next >= sources.size() || failed || cancel.load())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (cancel.load()) return fail(error, "cancelled");
  if (failed) return fail(error, error);
  // A compiler that reports success must have written its object.
  for (size_t index = 0; index < sources.size(); ++index) {
    if (!is_regular_file(objects[index])) {
      return fail(error, "compiling " + name_of(sources[index]) + " produced no object file; see " +
                             compile_log(index));
    }
  }
  const bool has_table = std::any_of(sources.begin(), sources.end(),
                                     [](const std::string& source) { return name_of(source) == kFunctionTable; });
  if (!has_table) return fail(error, std::string("the translator wrote no ") + kFunctionTable + "; see " + recomp_log);

  progress("Linking", 0.5);
  // The link's output is checked below: an old one must not pass for it.
  const std::string new_exe = exe_path + ".new";
  if (!remove_tree(new_exe, &remove_error)) return fail(error, remove_error);
  const std::vector<std::string> link_args = link_command(kit, objects, new_exe);
  const std::string link_log = join_path(logs, "link.log");
  if (!run(link_args, work, link_log, cancel, run_error)) {
    return fail(error, "linking failed (" + run_error + "); see " + link_log);
  }
  if (!is_regular_file(new_exe)) return fail(error, "linking produced no " + new_exe + "; see " + link_log);
  return true;
}

bool GameBuilder::replace_game(const std::string& exe_path, std::string& error) {
  // One rename over the old executable: at no moment is there no game.
  std::string move_error;
  bool in_use = false;
  if (platform::replace_file(exe_path + ".new", exe_path, move_error, &in_use)) return true;
  error = in_use ? "cannot replace " + exe_path + " (is the game still running?)"
                 : "cannot create " + exe_path + ": " + move_error;
  return false;
}

void GameBuilder::finish(const BuildKit& kit, const std::string& exe_path, const BuildProgressFn& progress) {
  const std::string work = join_path(kit.dir, "work");
  remove_tree(join_path(work, "recompiled"));
  remove_tree(join_path(work, "obj"));
  log("done: " + exe_path);
  progress("Done", 1.0);
}

bool GameBuilder::build(const BuildKit& kit, const std::string& game_data_dir, const std::string& exe_path,
                        const BuildProgressFn& progress, const std::atomic<bool>& cancel, std::string& error) {
  if (!build_new(kit, game_data_dir, exe_path, progress, cancel, error)) return false;
  if (!replace_game(exe_path, error)) return fail(error, error);
  finish(kit, exe_path, progress);
  return true;
}

}  // namespace builder
