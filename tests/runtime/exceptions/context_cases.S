/* A save and a load of one context inside one function, with registers the
   compiler would keep anywhere set exactly. */
	.text

/* reload_probe(r3 = context, r4 = record): r14..r31 = 0x61000000 |
   n << 16 | n (n the register's number), f14 = 1.5, then OSSaveContext.
   When it returns 0: f14 = 2.5, r20 = 0x20202020, and the context's r20 and
   r31 become 0x20200020 and 0x31310031; then OSLoadContext. When it returns
   1: the record gets r14..r31 (72 bytes) and f14 (8 bytes) as they are, and
   reload_probe returns 1. */
	.globl reload_probe
	.type reload_probe, @function
reload_probe:
	stwu 1, -128(1)
	mflr 0
	stw 0, 132(1)
	stmw 14, 16(1)
	stfd 14, 88(1)
	stw 3, 8(1)
	stw 4, 12(1)
	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	lis \n, 0x6100 + \n
	ori \n, \n, \n
	.endr
	lis 5, one_and_a_half@ha
	lfd 14, one_and_a_half@l(5)
	bl OSSaveContext
	cmpwi 3, 0
	bne 1f
	lis 5, two_and_a_half@ha
	lfd 14, two_and_a_half@l(5)
	lis 20, 0x2020
	ori 20, 20, 0x2020
	lwz 3, 8(1)
	lis 5, 0x2020
	ori 5, 5, 0x0020
	stw 5, 80(3)
	lis 5, 0x3131
	ori 5, 5, 0x0031
	stw 5, 124(3)
	bl OSLoadContext
1:	lwz 4, 12(1)
	stmw 14, 0(4)
	stfd 14, 72(4)
	lfd 14, 88(1)
	lmw 14, 16(1)
	lwz 0, 132(1)
	mtlr 0
	addi 1, 1, 128
	blr

	.section .rodata
	.p2align 3
one_and_a_half:
	.long 0x3FF80000, 0
two_and_a_half:
	.long 0x40040000, 0

	.section .note.GNU-stack,"",@progbits
