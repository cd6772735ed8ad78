/* The exception probes' vector code (copied to the vectors at run time; see
   probe.h) and the entry it branches to. */
	.text

/* r3 and r4 go to SPRG0 and SPRG1; word 2 is patched to li r3,vector. */
	.globl vector_template
	.type vector_template, @function
vector_template:
	mtsprg 0, 3
	mtsprg 1, 4
	li 3, 0
	lis 4, exception_entry@h
	ori 4, 4, exception_entry@l
	mtctr 4
	bctr
	.globl vector_template_end
vector_template_end:
	nop

/* r3 = the vector. A Frame (probe.h) at 8(r1) below the interrupted stack:
   lr 8, r0 12, r3 16, r4 20, r1 24, cr 28, r14..r31 32..103. */
	.globl exception_entry
	.type exception_entry, @function
	.p2align 4
exception_entry:
	stwu 1, -112(1)
	stw 0, 12(1)
	mflr 0
	stw 0, 8(1)
	mfsprg 0, 0
	stw 0, 16(1)
	mfsprg 0, 1
	stw 0, 20(1)
	addi 0, 1, 112
	stw 0, 24(1)
	mfcr 0
	stw 0, 28(1)
	stmw 14, 32(1)
	addi 4, 1, 8
	bl handle_exception
	lwz 0, 8(1)
	mtlr 0
	lwz 0, 28(1)
	mtcrf 0xFF, 0
	lmw 14, 32(1)
	lwz 0, 12(1)
	lwz 3, 16(1)
	lwz 4, 20(1)
	lwz 1, 24(1)
	rfi

	.section .note.GNU-stack,"",@progbits
