// The window's disc chooser: the desktop's open-file dialog on a thread of
// its own, so that the frame loop keeps drawing while it is open. Used from
// the main thread only; its answer is picked up there (take_answer) and
// handed to LauncherApp::disc_chosen.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace launcher {

class DiscChooser {
 public:
  DiscChooser() = default;
  // Closes an open chooser as if cancelled and waits for it a moment; a
  // dialog that cannot be closed from outside is left to end with the process.
  ~DiscChooser();
  DiscChooser(const DiscChooser&) = delete;
  DiscChooser& operator=(const DiscChooser&) = delete;

  // Opens the dialog for a disc image with `title`, filtered to disc images
  // first. False while one is open (or its answer has not been taken yet).
  bool open(const std::string& title);
  bool is_open() const { return state_ != nullptr; }
  // True once the dialog has answered, with the chosen path ("" when
  // cancelled) and the reason no dialog could be shown ("" when one was).
  // Each answer is given once; then the chooser can open again.
  bool take_answer(std::string& path, std::string& error);

 private:
  // Shared with the dialog's thread, which may outlive the chooser.
  struct State {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::string path;
    std::string error;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace launcher
