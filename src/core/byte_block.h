// Sixteen bytes looked at together: which of them are one of a few given values, as a mask
// with bit i for byte i, and the same bytes upper-cased; and, block by block, the sum of a run
// of bytes and how many of them are a given value. GCC and Clang turn this into vector
// instructions where the machine has them (SSE2 on every x86-64, NEON, WebAssembly SIMD) and
// into plain word arithmetic where it has not; other compilers take a loop over the bytes.
// The data file's reader and writer and the checksum use it on their hot paths.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesta {

class ByteBlock {
public:
    static constexpr std::size_t kSize = 16;

    // The 16 bytes from p on, which must all be readable.
    explicit ByteBlock(const char* p) { std::memcpy(&bytes_, p, kSize); }

    // Bit i set where byte i is one of `values`.
    template <unsigned char... values>
    [[nodiscard]] std::uint32_t matching() const {
#if defined(__GNUC__)
        return laneMask(((bytes_ == values) | ...));
#else
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < kSize; ++i)
            if (((bytes_[i] == values) || ...)) mask |= 1u << i;
        return mask;
#endif
    }

    // Bit i set where byte i, its bits under `keep` kept, is byte i of `want`.
    [[nodiscard]] std::uint32_t matchingUnder(const ByteBlock& keep, const ByteBlock& want) const {
#if defined(__GNUC__)
        return laneMask((bytes_ & keep.bytes_) == want.bytes_);
#else
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < kSize; ++i)
            if ((bytes_[i] & keep.bytes_[i]) == want.bytes_[i]) mask |= 1u << i;
        return mask;
#endif
    }

    // Bit i set where bit 0 of byte i is set.
    [[nodiscard]] std::uint32_t lowBits() const {
#if defined(__GNUC__)
        return laneMask((bytes_ & 1) != 0);
#else
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < kSize; ++i)
            if ((bytes_[i] & 1) != 0) mask |= 1u << i;
        return mask;
#endif
    }

    // The 16 bytes with a to z made A to Z (ASCII), written from `out` on.
    void upperCaseInto(char* out) const {
#if defined(__GNUC__)
        const Bytes lower = (bytes_ >= 'a') & (bytes_ <= 'z');
        const Bytes upper = bytes_ - (lower & static_cast<unsigned char>('a' - 'A'));
        std::memcpy(out, &upper, kSize);
#else
        for (std::size_t i = 0; i < kSize; ++i)
            out[i] = static_cast<char>(bytes_[i] >= 'a' && bytes_[i] <= 'z' ? bytes_[i] - ('a' - 'A') : bytes_[i]);
#endif
    }

    // The low 8 bits of the sum of `size` bytes from p on: block by block, each byte added to
    // its lane modulo 256, which is all of the sum that the low 8 bits keep.
    [[nodiscard]] static std::uint8_t lowByteOfSum(const unsigned char* p, std::size_t size) {
        unsigned sum = 0;
        std::size_t k = 0;
#if defined(__GNUC__)
        Bytes lanes {};
        for (; k + kSize <= size; k += kSize) {
            Bytes block;
            std::memcpy(&block, p + k, kSize);
            lanes += block;
        }
        for (std::size_t i = 0; i < kSize; ++i) sum += lanes[i];
#endif
        for (; k < size; ++k) sum += p[k];
        return static_cast<std::uint8_t>(sum);
    }

    // How many of the `size` bytes from p on are `value`: block by block, each match adding 1
    // to its lane, the lanes gathered before any could pass 255.
    template <unsigned char value>
    [[nodiscard]] static std::size_t countOf(const char* p, std::size_t size) {
        std::size_t count = 0;
        std::size_t k = 0;
#if defined(__GNUC__)
        constexpr std::size_t kBlocksPerGather = 255;
        while (k + kSize <= size) {
            Bytes lanes {};
            for (std::size_t n = 0; n < kBlocksPerGather && k + kSize <= size; ++n, k += kSize) {
                Bytes block;
                std::memcpy(&block, p + k, kSize);
                const Bytes hit = block == value;  // all ones, that is 255, where it holds
                lanes -= hit;
            }
            for (std::size_t i = 0; i < kSize; ++i) count += lanes[i];
        }
#endif
        for (; k < size; ++k) count += static_cast<unsigned char>(p[k]) == value ? 1 : 0;
        return count;
    }

private:
#if defined(__GNUC__)
    using Bytes = unsigned char __attribute__((vector_size(kSize)));
    // A vector comparison gives all ones in each byte that holds and zero in the others.
    template <typename Lanes>
    static std::uint32_t laneMask(Lanes lanes) {
#if defined(__SSE2__)
        return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
        // Each half's low lane bits gathered into one byte by a multiplication, lane 0 as bit 0.
        std::uint64_t half[2];
        std::memcpy(half, &lanes, sizeof half);
        const auto gather = [](std::uint64_t h) {
            return static_cast<std::uint32_t>(((h & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
        };
        if constexpr (std::endian::native == std::endian::little) return gather(half[0]) | gather(half[1]) << 8;
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < kSize; ++i)
            if (lanes[i] != 0) mask |= 1u << i;
        return mask;
#endif
    }
    Bytes bytes_;
#else
    std::array<unsigned char, kSize> bytes_;
#endif
};

}  // namespace kesta
