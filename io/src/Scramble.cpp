/*
 * XORs a key over a buffer in place, with several kernels that give the same bytes and differ only
 * in how many they take at once. Each wide kernel works through whole blocks and hands the rest to
 * the byte loop. The table lists the kernels in order of preference, and the choice falls on the
 * first one the processor supports. Running a kernel twice with the same key restores the data.
 */
#include <cstring>

#include <corvantis/io/scramble_internal.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVANTIS_SCRAMBLE_X86 1
#endif

namespace Corvantis::IO::Scramble {
namespace {

// The key is not repeated, so it must hold at least n bytes. This also finishes the tails of the
// wider kernels, where n may be 0.
void Bytes(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(data[i] ^ key[i]);
    }
}

// Four 64-bit words at a time, through memcpy so that alignment does not matter.
void Words(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
    std::size_t i = 0;
    // With n = 70 this runs twice and leaves 6 bytes for Bytes.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t block[4];
        std::uint64_t k[4];
        std::memcpy(block, data + i, 32);
        std::memcpy(k, key + i, 32);
        for (int w = 0; w < 4; ++w) {
            block[w] ^= k[w];
        }
        std::memcpy(data + i, block, 32);
    }
    Bytes(data + i, key + i, n - i);
}

#ifdef CORVANTIS_SCRAMBLE_X86

// The target attribute enables the instructions for this function alone, so it may run only where
// the matching support check has answered true. The unaligned loads and stores accept any address.
__attribute__((target("sse2"))) void Sse2(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (std::size_t j = 0; j < 64; j += 16) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + j));
            __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i + j), _mm_xor_si128(d, k));
        }
    }
    Bytes(data + i, key + i, n - i);
}

__attribute__((target("avx2"))) void Avx2(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        for (std::size_t j = 0; j < 128; j += 32) {
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + j));
            __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + i + j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i + j), _mm256_xor_si256(d, k));
        }
    }
    // Single vectors shorten the tail: n = 200 takes one round of 128, two of 32 and leaves 8
    // bytes.
    for (; i + 32 <= n; i += 32) {
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), _mm256_xor_si256(d, k));
    }
    Bytes(data + i, key + i, n - i);
}

__attribute__((target("avx512f"))) void Avx512(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
    std::size_t i = 0;
    for (; i + 256 <= n; i += 256) {
        for (std::size_t j = 0; j < 256; j += 64) {
            __m512i d = _mm512_loadu_si512(data + i + j);
            __m512i k = _mm512_loadu_si512(key + i + j);
            _mm512_storeu_si512(data + i + j, _mm512_xor_si512(d, k));
        }
    }
    // At most 63 bytes remain for Bytes after this loop.
    for (; i + 64 <= n; i += 64) {
        __m512i d = _mm512_loadu_si512(data + i);
        __m512i k = _mm512_loadu_si512(key + i);
        _mm512_storeu_si512(data + i, _mm512_xor_si512(d, k));
    }
    Bytes(data + i, key + i, n - i);
}

#endif

bool Always() { return true; }

#ifdef CORVANTIS_SCRAMBLE_X86
bool HasAvx512() { return __builtin_cpu_supports("avx512f") != 0; }
bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
bool HasSse2() { return __builtin_cpu_supports("sse2") != 0; }
#endif

// Order matters, because Chosen takes the first supported entry: widest first, and the portable
// ones last.
constexpr Variant kVariants[] = {
#ifdef CORVANTIS_SCRAMBLE_X86
    {"avx512", Avx512, HasAvx512}, {"avx2", Avx2, HasAvx2},  {"sse2", Sse2, HasSse2},
#endif
    {"words", Words, Always},      {"bytes", Bytes, Always},
};

}  // namespace

// Lists kernels this processor may lack as well, so ask Supported before calling run.
std::span<const Variant> Variants() { return kVariants; }

// Asked each time rather than kept: the processor's answer is a load and a test, far
// less than one scramble.
Kernel Chosen() {
    for (const Variant& v : kVariants) {
        if (v.Supported()) {
            return v.run;
        }
    }
    // The words entry is always supported, so the loop has returned by now.
    return Words;
}

}  // namespace Corvantis::IO::Scramble
