/* Reads from the game's own disc through the disc interface, and finds a
   file in the disc's file system table, as a console program does without the
   console's operating system: header, then table, then the file. */
#include "hw.h"

#define DI_TRANSFER_DONE 0x10u
#define DI_TRANSFER_DONE_MASK 0x08u
#define DI_ERROR 0x04u
#define DI_ERROR_MASK 0x02u
#define DI_READ 0xA8000000u

/* The disc's header up to the file table's position and size (0x424/0x428),
   and the table itself; DMA targets are 32-byte aligned. */
static u8 header[0x440] __attribute__((aligned(32)));
static u8 fst[0x4000] __attribute__((aligned(32)));

/* The running read's outcome, set by the disc's interrupt: 0 while it runs,
   1 done, -1 failed. */
static volatile int outcome;

static u32 be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

/* Reads `length` bytes (a multiple of 32) at `disc_offset` (a multiple of 4)
   into `ram`; 1 when the drive reports the transfer done. The end of the
   transfer comes as an interrupt (the external interrupt's handler is
   installed by then). */
int disc_read(void* ram, u32 disc_offset, u32 length) {
  outcome = 0;
  DI_STATUS = DI_TRANSFER_DONE | DI_ERROR | DI_TRANSFER_DONE_MASK | DI_ERROR_MASK;
  DI_COMMAND = DI_READ;
  DI_OFFSET = disc_offset >> 2;
  DI_LENGTH = length;
  DI_DMA_ADDRESS = (u32)ram & 0x01FFFFFFu;
  DI_DMA_LENGTH = length;
  DI_CONTROL = 3;
  while (outcome == 0) {
  }
  return outcome > 0;
}

void disc_interrupt(void) {
  const u32 status = DI_STATUS;
  const u32 causes = status & (DI_TRANSFER_DONE | DI_ERROR);
  if (!causes) return;
  DI_STATUS = causes | (status & (DI_TRANSFER_DONE_MASK | DI_ERROR_MASK));
  outcome = status & DI_ERROR ? -1 : 1;
}

static int same_name(const u8* a, const char* b) {
  while (*a && *a == (u8)*b) ++a, ++b;
  return *a == 0 && *b == 0;
}

u32 disc_find_root_file(const char* name, u32* disc_offset) {
  if (!disc_read(header, 0, sizeof header)) return 0;
  const u32 fst_offset = be32(header + 0x424);
  const u32 fst_size = be32(header + 0x428);
  if (fst_size < 12 || fst_size > sizeof fst || (fst_offset & 3)) return 0;
  if (!disc_read(fst, fst_offset, (fst_size + 31) & ~31u)) return 0;
  const u32 count = be32(fst + 8);
  if (count == 0 || count > fst_size / 12) return 0;
  const u8* names = fst + count * 12;
  const u32 names_size = fst_size - count * 12;
  /* Entries of the root folder: files, and folders skipped whole (a
     folder's third word is the index just past its last entry). */
  for (u32 i = 1; i < count;) {
    const u8* entry = fst + i * 12;
    const u32 name_offset = be32(entry) & 0x00FFFFFFu;
    if (entry[0] != 0) {
      const u32 next = be32(entry + 8);
      i = next > i ? next : i + 1;
      continue;
    }
    if (name_offset < names_size && same_name(names + name_offset, name)) {
      *disc_offset = be32(entry + 4);
      return be32(entry + 8);
    }
    ++i;
  }
  return 0;
}
