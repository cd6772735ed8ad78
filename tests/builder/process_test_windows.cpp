// The process runner on Windows: the exit codes and error numbers of the
// system.
#include "tests/builder/process_test_support.h"

namespace tl::test::process {

const int32_t kCrashExitCode = static_cast<int32_t>(0xC0000005u);  // access violation
const int32_t kKilledExitCode = 1;
const int kNotExecutableError = 193;  // ERROR_BAD_EXE_FORMAT
const char* const kProgramSuffix = ".exe";

}  // namespace tl::test::process
