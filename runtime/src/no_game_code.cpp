// The table of a program linked without recompiled code. The linker takes this
// object from the library only when no func_table.cpp defines the names.
#include <ggfq/ppc_context.h>

const GGFQFuncEntry g_ggfq_funcs[1] = {{0, nullptr, ""}};
const size_t g_ggfq_func_count = 0;
const uint32_t g_ggfq_entry = 0;
const bool g_ggfq_has_game_code = false;
