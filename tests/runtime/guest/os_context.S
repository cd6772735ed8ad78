/* OSSaveContext and OSLoadContext as the console OS has them, in their
   plainest form: an OSContext holds gpr[32] at 0x000, CR 0x080, LR 0x084,
   CTR 0x088, XER 0x08C, SRR0 0x198 and SRR1 0x19C. The save stores the
   registers with gpr[3] = 1 and SRR0 = its return address and returns 0;
   the load takes them back and leaves by rfi to SRR0, where the save then
   returns 1. The runtime does both itself, found by these names. */
	.text

/* r3 = the context. */
	.globl OSSaveContext
	.type OSSaveContext, @function
	.p2align 4
OSSaveContext:
	stmw 13, 52(3)
	stw 0, 0(3)
	stw 1, 4(3)
	stw 2, 8(3)
	li 0, 1
	stw 0, 12(3)
	stw 4, 16(3)
	stw 5, 20(3)
	stw 6, 24(3)
	stw 7, 28(3)
	stw 8, 32(3)
	stw 9, 36(3)
	stw 10, 40(3)
	stw 11, 44(3)
	stw 12, 48(3)
	mfcr 0
	stw 0, 0x80(3)
	mflr 0
	stw 0, 0x84(3)
	stw 0, 0x198(3)
	mfctr 0
	stw 0, 0x88(3)
	mfxer 0
	stw 0, 0x8C(3)
	mfmsr 0
	stw 0, 0x19C(3)
	li 3, 0
	blr

/* r3 = the context; does not return. */
	.globl OSLoadContext
	.type OSLoadContext, @function
	.p2align 4
OSLoadContext:
	lwz 0, 0x80(3)
	mtcrf 0xFF, 0
	lwz 0, 0x84(3)
	mtlr 0
	lwz 0, 0x88(3)
	mtctr 0
	lwz 0, 0x8C(3)
	mtxer 0
	lwz 0, 0x198(3)
	mtsrr0 0
	lwz 0, 0x19C(3)
	mtsrr1 0
	lwz 0, 0(3)
	lwz 1, 4(3)
	lwz 2, 8(3)
	lwz 4, 16(3)
	lwz 5, 20(3)
	lwz 6, 24(3)
	lwz 7, 28(3)
	lwz 8, 32(3)
	lwz 9, 36(3)
	lwz 10, 40(3)
	lwz 11, 44(3)
	lwz 12, 48(3)
	lmw 13, 52(3)
	lwz 3, 12(3)
	rfi

	.section .note.GNU-stack,"",@progbits
