// Starting corpus for the recompiler fuzzer: the standard fixture DOL and a
// small one with calls, loops, a jump table and a data pointer.
#include "fuzz/seeds/seeds.h"
#include "tests/support/dol_builder.h"

TL_FUZZ_SEEDS(dolxlate_fuzz) {
  add("standard", tl::test::standard_dol());

  tl::test::DolRecipe recipe;
  tl::test::DolRecipeSection text;
  text.address = 0x80003100;
  // bl +0x2C; beq cr1,+8; sc; bdnz -8; cmplwi r0,1; lis r11,0x8000; addi r11,r11,0x3200;
  // lwzx r12,r11,r0; mtctr r12; bctr; blr; blr; blrl; b -0x34
  text.data = tl::test::be_words({0x4800002D, 0x41860008, 0x44000002, 0x4200FFF8, 0x28000001, 0x3D608000,
                                  0x396B3200, 0x7D8B002E, 0x7D8903A6, 0x4E800420, 0x4E800020, 0x4E800020,
                                  0x4E800021, 0x4BFFFFCC});
  tl::test::DolRecipeSection table;
  table.is_text = false;
  table.address = 0x80003200;
  table.data = tl::test::be_words({0x80003128, 0x8000312C, 0x80003130});
  recipe.sections = {text, table};
  recipe.entry = 0x80003100;
  add("branches", tl::test::build_dol(recipe));
}
