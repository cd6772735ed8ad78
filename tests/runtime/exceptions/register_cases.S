/* Code whose registers the exception probe looks at exactly, before and
   after an exception: what the compiler would keep anywhere is set here. */
	.text

/* interrupted_loop(r3 = MSR to run with, r4 = &done, r5 = record):
   r14..r31 = 0x52000000 | n << 16 | n * 0x101 (n the register's number),
   CTR = 0x13572468, CR fields 1-7 = 7654321, then MSR = r3 and a loop
   until *done != 0 (the decrementer's handler sets it; 2^28 rounds at
   most). Then the record gets MSR, CTR, CR and r14..r31 as they are after
   the handler's rfi, and the MSR goes back to what it was. */
	.globl interrupted_loop
	.type interrupted_loop, @function
interrupted_loop:
	stwu 1, -96(1)
	stmw 14, 16(1)
	mfmsr 6
	stw 6, 8(1)
	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	lis \n, 0x5200 + \n
	ori \n, \n, \n * 0x101
	.endr
	lis 6, 0x1357
	ori 6, 6, 0x2468
	mtctr 6
	lis 6, 0x0765
	ori 6, 6, 0x4321
	mtcrf 0x7F, 6
	lis 7, 0x1000
	mtmsr 3
1:	lwz 6, 0(4)
	cmpwi 6, 0
	bne 2f
	subic. 7, 7, 1
	bne 1b
2:	mfmsr 6
	stw 6, 0(5)
	mfctr 6
	stw 6, 4(5)
	mfcr 6
	stw 6, 8(5)
	stmw 14, 12(5)
	lwz 6, 8(1)
	mtmsr 6
	lmw 14, 16(1)
	addi 1, 1, 96
	blr

/* sc_call(r3, r0 = r4, r5 = &r14 after): `sc` with r14 = 0x1414; returns r3
   as the system call leaves it and stores r14 as it leaves it. */
	.globl sc_call
	.type sc_call, @function
sc_call:
	stwu 1, -32(1)
	stw 14, 8(1)
	stw 5, 12(1)
	mflr 0
	stw 0, 36(1)
	mr 0, 4
	li 14, 0x1414
	sc
	lwz 5, 12(1)
	stw 14, 0(5)
	lwz 0, 36(1)
	mtlr 0
	lwz 14, 8(1)
	addi 1, 1, 32
	blr

	.section .note.GNU-stack,"",@progbits
