/* Road events of the demo: a switch in the form the game's compiler emits,
   a bounded absolute jump table read with lwzx and entered with bctr.
   u32 event_bonus(u32 kind): the bonus of event `kind`, 0 for unknown kinds. */
  .text
  .globl event_bonus
  .type event_bonus, @function
event_bonus:
  cmplwi r3, 4
  bgt .Lunknown
  lis r11, .Ltable@ha
  addi r11, r11, .Ltable@l
  slwi r0, r3, 2
  lwzx r12, r11, r0
  mtctr r12
  bctr
.Lcampfire:
  li r3, 10
  blr
.Lbridge:
  li r3, 25
  blr
.Lstorm:
  li r3, -5
  blr
.Lmarket:
  li r3, 40
  blr
.Ldragon:
  li r3, 100
  blr
.Lunknown:
  li r3, 0
  blr
  .size event_bonus, . - event_bonus

  .section .rodata
  .align 2
.Ltable:
  .long .Lcampfire, .Lbridge, .Lstorm, .Lmarket, .Ldragon

  .section .note.GNU-stack, "", @progbits
