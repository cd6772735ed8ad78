/* The interrupt benchmark's vector code (copied to the vectors at run time)
   and the handlers it leaves for. */
	.text

/* Latency stub: its first instruction reads the time base; it stores that
   in `stamp` and resumes the interrupted flow (whose registers the rfi
   gives back untouched). */
	.globl stamp_stub
stamp_stub:
	mftb 3
	lis 4, stamp@ha
	stw 3, stamp@l(4)
	rfi
	.globl stamp_stub_end
stamp_stub_end:
	nop

/* Switch stub: leaves the interpreter for the translated handler in r4. */
	.globl switch_stub
switch_stub:
	lis 4, 0
	ori 4, 4, 0
	mtctr 4
	bctr
	.globl switch_stub_end
switch_stub_end:
	nop

/* struct Switcher (latency_probe.c): current 0, resume[2] 4, stack[2] 12,
   saved[2][22] 20: r1, r2, r13..r31, cr. */

/* Decrementer switch: the interrupted thread's marker kept, the other's
   taken. A thread's first run gets its own stack (stack[n] != 0). The
   resumed thread takes its own registers back. */
	.globl dec_switch
	.type dec_switch, @function
	.p2align 4
dec_switch:
	lis 5, switcher@ha
	addi 5, 5, switcher@l
	lwz 6, 0(5)
	mfsrr0 7
	slwi 8, 6, 2
	add 8, 8, 5
	stw 7, 4(8)
	xori 6, 6, 1
	stw 6, 0(5)
	slwi 8, 6, 2
	add 8, 8, 5
	lwz 7, 4(8)
	mtsrr0 7
	lwz 9, 12(8)
	cmpwi 9, 0
	beq 1f
	mr 1, 9
	li 9, 0
	stw 9, 12(8)
1:	rfi

/* System call switch: a thread resumed from `sc` takes the registers the
   rfi leaves, so the handler keeps the yielding thread's callee-saved
   registers and hands over the other's (the yield declares the rest
   clobbered). */
	.globl sc_switch
	.type sc_switch, @function
	.p2align 4
sc_switch:
	lis 5, switcher@ha
	addi 5, 5, switcher@l
	lwz 6, 0(5)
	mfsrr0 7
	slwi 8, 6, 2
	add 8, 8, 5
	stw 7, 4(8)
	mulli 10, 6, 88
	add 10, 10, 5
	stw 1, 20(10)
	stw 2, 24(10)
	stmw 13, 28(10)
	mfcr 11
	stw 11, 104(10)
	xori 6, 6, 1
	stw 6, 0(5)
	slwi 8, 6, 2
	add 8, 8, 5
	lwz 7, 4(8)
	mtsrr0 7
	lwz 9, 12(8)
	cmpwi 9, 0
	beq 1f
	mr 1, 9
	li 9, 0
	stw 9, 12(8)
	rfi
1:	mulli 10, 6, 88
	add 10, 10, 5
	lwz 11, 104(10)
	mtcrf 0xFF, 11
	lwz 1, 20(10)
	lwz 2, 24(10)
	lmw 13, 28(10)
	rfi

	.section .note.GNU-stack,"",@progbits
