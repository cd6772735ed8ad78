// Outside programs on Windows: CreateProcessW without a console window, at
// below-normal priority, in a job object of their own, inheriting only their
// output's handle; standard output and error copied into a log file by a
// pump.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_windows.h"
#include "platform/output_pump.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace platform {
namespace {

HANDLE handle_of(int64_t native) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(native)); }
int64_t native_of(HANDLE handle) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle)); }

// A pipe for the program's output: our end overlapped (for the pump), the
// program's end inheritable. Anonymous pipes cannot be overlapped, hence a
// named one under a name of this process's own.
bool make_output_pipe(HANDLE& ours, HANDLE& theirs) {
  static LONG counter = 0;
  const std::wstring name = L"\\\\.\\pipe\\TinLantern-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&counter)) + L"-" + std::to_wstring(GetTickCount64());
  ours = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
                          65536, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  theirs = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) {
    CloseHandle(ours);
    return false;
  }
  return true;
}

// A job that ends every process in it when its last handle closes: the
// program, what it starts, and all of them if the launcher itself ends.
HANDLE make_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The list of the only handles a program inherits.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ok_ = size > 0 && InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritList() {
    if (ok_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ok_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

}  // namespace

void ProcessHandle::close() {
  finish_output();
  if (native_ != -1) CloseHandle(handle_of(native_));
  if (job_ != -1) CloseHandle(handle_of(job_));
  native_ = -1;
  pid_ = -1;
  job_ = -1;
}

ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error, uint64_t log_cap) {
  ProcessHandle handle;
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return handle;
  }
  std::wstring command_line = utf8_to_wide(build_command_line(args));
  const std::wstring application = utf8_to_wide(args[0]);
  const std::wstring folder = utf8_to_wide(work_dir);

  HANDLE log = CreateFileW(utf8_to_wide(log_path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    error = "cannot create " + log_path;
    return handle;
  }
  // The output through a pipe and a pump; failing that, straight into the
  // log, uncapped.
  HANDLE ours = nullptr;
  HANDLE output = nullptr;
  OutputPump* pump = nullptr;
  if (make_output_pipe(ours, output)) {
    pump = start_output_pump(reinterpret_cast<NativeHandle>(ours), reinterpret_cast<NativeHandle>(log), log_cap);
    if (!pump) {
      CloseHandle(ours);
      CloseHandle(output);
    }
  }
  if (!pump) {
    SetHandleInformation(log, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    output = log;
  }
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<HANDLE> inherited = {output};
  if (input != INVALID_HANDLE_VALUE) {
    inherited.push_back(input);
  } else {
    input = nullptr;
  }
  InheritList inherit(inherited);

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.lpAttributeList = inherit.get();
  HANDLE job = make_job();
  PROCESS_INFORMATION info = {};
  // Suspended until it is in its job, so that nothing it starts escapes.
  DWORD flags = CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED;
  if (startup.lpAttributeList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info);
  DWORD code = GetLastError();
  if (input) CloseHandle(input);
  CloseHandle(output);  // the log itself when there is no pump
  if (!started) {
    finish_output_pump(pump);
    if (job) CloseHandle(job);
    error = "cannot start " + args[0] + " (" + windows_child::start_error_text(code) + ")";
    return handle;
  }
  if (job && !AssignProcessToJobObject(job, info.hProcess)) {
    CloseHandle(job);  // (a launcher in a job that allows no nesting)
    job = nullptr;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  handle.native_ = native_of(info.hProcess);
  handle.pid_ = static_cast<int64_t>(info.dwProcessId);
  handle.job_ = job ? native_of(job) : -1;
  handle.output_ = pump;
  return handle;
}

bool poll_process(ProcessHandle& process, int32_t& exit_code) {
  if (process.native_ == -1) return false;
  HANDLE h = handle_of(process.native_);
  if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 1;
  if (!GetExitCodeProcess(h, &code)) code = 1;
  exit_code = static_cast<int32_t>(code);
  process.finish_output();
  return true;
}

void kill_processes(const std::vector<ProcessHandle*>& processes) {
  std::vector<HANDLE> waiting;
  for (ProcessHandle* process : processes) {
    if (process == nullptr || process->native_ == -1) continue;
    HANDLE h = handle_of(process->native_);
    if (process->job_ == -1 || !TerminateJobObject(handle_of(process->job_), 1)) TerminateProcess(h, 1);
    waiting.push_back(h);
  }
  const ULONGLONG deadline = GetTickCount64() + 5000;
  for (size_t at = 0; at < waiting.size(); at += MAXIMUM_WAIT_OBJECTS) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, waiting.size() - at));
    WaitForMultipleObjects(count, waiting.data() + at, TRUE, static_cast<DWORD>(deadline - now));
  }
}

void reset_signal_dispositions() {}

unsigned processor_count() {
  DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (active > 0) return static_cast<unsigned>(active);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<unsigned>(info.dwNumberOfProcessors);
}

bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use) {
  if (in_use) *in_use = false;
  // The new file's data is flushed before it takes the name. With
  // MOVEFILE_WRITE_THROUGH the call returns once the move is on the disk
  // where Windows documents it (a move across volumes, done as copy and
  // delete); a rename within a volume is flushed with its folder after it.
  sync_path(from);
  if (MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    sync_folder(path_to_utf8(path_from_utf8(to).parent_path()));
    return true;
  }
  DWORD code = GetLastError();
  // A running executable cannot be replaced: access denied, or a sharing
  // violation while it is being started or ended.
  if (in_use) *in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    error = "error " + std::to_string(static_cast<unsigned long>(code));
  } else {
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
      message.pop_back();
    }
    error = wide_to_utf8(message);
  }
  if (text != nullptr) LocalFree(text);
  return false;
}

}  // namespace platform
