// Gekko quantized loads and stores: each slot travels as a float, an unsigned
// or signed byte or halfword, scaled by a power of two that the GQR names.
#include <ggfq/recomp_hooks.h>

namespace {

enum QuantType : uint32_t { kFloat = 0, kU8 = 4, kU16 = 5, kS8 = 6, kS16 = 7 };

uint32_t element_size(uint32_t type) {
  switch (type) {
    case kU8: case kS8: return 1;
    case kU16: case kS16: return 2;
    default: return 4;  // float, and the reserved types 1-3 that act as float
  }
}

// 2^-scale for a signed 6-bit scale field.
double dequantize_factor(uint32_t scale) {
  int s = int(scale & 63);
  if (s >= 32) s -= 64;
  return std::ldexp(1.0, -s);
}

double load_element(uint32_t address, uint32_t type, uint32_t scale) {
  switch (type) {
    case kU8: return double(mem_read8(address)) * dequantize_factor(scale);
    case kU16: return double(mem_read16(address)) * dequantize_factor(scale);
    case kS8: return double(int8_t(mem_read8(address))) * dequantize_factor(scale);
    case kS16: return double(int16_t(mem_read16(address))) * dequantize_factor(scale);
    default: return double(u2f(mem_read32(address)));
  }
}

// value * 2^scale truncated toward zero and saturated to [lo, hi]; NaN gives 0.
int32_t quantize(double value, uint32_t scale, int32_t lo, int32_t hi) {
  double scaled = round_single(value / dequantize_factor(scale));
  if (scaled != scaled) return 0;
  if (scaled <= double(lo)) return lo;
  if (scaled >= double(hi)) return hi;
  return int32_t(scaled);
}

void store_element(uint32_t address, double value, uint32_t type, uint32_t scale) {
  switch (type) {
    case kU8: mem_write8(address, uint8_t(quantize(value, scale, 0, 255))); return;
    case kU16: mem_write16(address, uint16_t(quantize(value, scale, 0, 65535))); return;
    case kS8: mem_write8(address, uint8_t(quantize(value, scale, -128, 127))); return;
    case kS16: mem_write16(address, uint16_t(quantize(value, scale, -32768, 32767))); return;
    default: mem_write32(address, f2u(float(value))); return;
  }
}

}  // namespace

void psq_load(PPCContext& ctx, uint32_t n, uint32_t address, uint32_t w, uint32_t i) {
  uint32_t gqr = ctx.gqr[i & 7];
  uint32_t type = (gqr >> 16) & 7, scale = (gqr >> 24) & 63;
  double slot0 = load_element(address, type, scale);
  double slot1 = w ? 1.0 : load_element(address + element_size(type), type, scale);
  ctx.ps0[n] = round_single(slot0);
  ctx.ps1[n] = round_single(slot1);
}

void psq_store(PPCContext& ctx, uint32_t n, uint32_t address, uint32_t w, uint32_t i) {
  uint32_t gqr = ctx.gqr[i & 7];
  uint32_t type = gqr & 7, scale = (gqr >> 8) & 63;
  store_element(address, ctx.ps0[n], type, scale);
  if (!w) store_element(address + element_size(type), ctx.ps1[n], type, scale);
}
