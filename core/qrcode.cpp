// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "qrcode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace onkai {

namespace {

// Level M's blocks for each version: error correction codewords per block,
// then the blocks of the first and second group and their data codewords.
struct BlockLayout {
    // Shared by both groups, so one generator polynomial serves all blocks of a symbol.
    int eccPerBlock;
    int blocks1, data1;
    int blocks2, data2;

    // Version 10 gives 4 × 43 + 1 × 44 = 216. Less the 20 header bits, its 1728 bits hold 213
    // whole bytes, which is kMaxQrBytes.
    int dataCodewords() const { return blocks1 * data1 + blocks2 * data2; }
};
constexpr std::array<BlockLayout, kMaxQrVersion> kLevelM = {{
    {10, 1, 16, 0, 0},
    {16, 1, 28, 0, 0},
    {26, 1, 44, 0, 0},
    {18, 2, 32, 0, 0},
    {24, 2, 43, 0, 0},
    {16, 4, 27, 0, 0},
    {18, 4, 31, 0, 0},
    {22, 2, 38, 2, 39},
    {22, 3, 36, 2, 37},
    {26, 4, 43, 1, 44},
}};
// The centres of the alignment patterns along each axis, for versions 2..10.
constexpr std::array<std::array<int, 3>, kMaxQrVersion> kAlignment = {{
    {0, 0, 0},
    {6, 18, 0},
    {6, 22, 0},
    {6, 26, 0},
    {6, 30, 0},
    {6, 34, 0},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
}};
constexpr int kLevelMBits = 0b00;  // the format's two bits for level M
constexpr int kByteModeIndicator = 0b0100;

// GF(256) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b)
{
    // Works through `b` from its top bit: double the product, reduce it by 0x11D when it overflows
    // eight bits, then add `a` if the bit is set. 0x80 times 0x02 becomes 0x100, reduced to 0x1D.
    unsigned product = 0;
    for (int bit = 7; bit >= 0; --bit) {
        product = (product << 1) ^ ((product & 0x80) ? 0x11D : 0);
        if ((b >> bit) & 1)
            product ^= a;
    }
    return static_cast<std::uint8_t>(product);
}

// The generator polynomial's coefficients, highest power first without the
// leading 1: the product of (x - α^i) for i in 0..degree-1.
std::vector<std::uint8_t> rsGenerator(int degree)
{
    std::vector<std::uint8_t> poly(static_cast<std::size_t>(degree), 0);
    // Starts as the polynomial 1 and multiplies in one factor a pass. For degree 2 the array goes
    // from {0, 1} to {1, 1} to {3, 2}, meaning x² + 3x + 2; the leading 1 has dropped off the
    // front. `degree` must be at least 1.
    poly.back() = 1;
    std::uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        // Runs upwards so that `poly[j + 1]` still holds its value from before this pass. Adding
        // and subtracting are both XOR in this field.
        for (std::size_t j = 0; j < poly.size(); ++j) {
            poly[j] = gfMultiply(poly[j], root);
            if (j + 1 < poly.size())
                poly[j] ^= poly[j + 1];
        }
        root = gfMultiply(root, 0x02);
    }
    return poly;
}

// The remainder of data × x^degree divided by the generator: the block's
// error correction codewords.
std::vector<std::uint8_t> rsRemainder(const std::vector<std::uint8_t> &data,
                                      const std::vector<std::uint8_t> &generator)
{
    std::vector<std::uint8_t> remainder(generator.size(), 0);
    for (const std::uint8_t byte : data) {
        // Long division one byte at a time: the factor is what cancels the leading term, so it
        // must be taken before the shift below drops that term.
        const std::uint8_t factor = byte ^ remainder.front();
        remainder.erase(remainder.begin());
        remainder.push_back(0);
        for (std::size_t i = 0; i < remainder.size(); ++i)
            remainder[i] ^= gfMultiply(generator[i], factor);
    }
    return remainder;
}

// The remainder's bits of a BCH code: value × 2^degree mod generator.
int bchRemainder(int value, int generator, int degree)
{
    int bits = value << degree;
    // Clears the set bits from the top down to `degree`, leaving fewer than `degree` bits. The
    // caller can therefore OR the result under the shifted value without overlap.
    for (int bit = 30; bit >= degree; --bit) {
        if ((bits >> bit) & 1)
            bits ^= generator << (bit - degree);
    }
    return bits;
}

// Two grids of the same shape, row by row: the colours, and the marks of modules that belong to
// the symbol's structure. Data placement and masking go around the marked ones, so the structure
// must be drawn first. A copy is independent, which lets `encodeQr` try masks without spoiling the
// original.
class Matrix {
public:
    explicit Matrix(int size)
        : size_(size), dark_(static_cast<std::size_t>(size * size), false), fixed_(dark_)
    {
    }
    int size() const { return size_; }
    bool dark(int x, int y) const { return dark_[at(x, y)]; }
    bool fixed(int x, int y) const { return fixed_[at(x, y)]; }
    // A module of a function pattern (or the format's and version's areas).
    void set(int x, int y, bool isDark)
    {
        dark_[at(x, y)] = isDark;
        fixed_[at(x, y)] = true;
    }
    // Leaves the module unmarked, so that `applyMask` can still flip it.
    void setData(int x, int y, bool isDark) { dark_[at(x, y)] = isDark; }
    void flip(int x, int y) { dark_[at(x, y)] = !dark_[at(x, y)]; }
    const std::vector<bool> &modules() const { return dark_; }

private:
    // Does no range check; callers clip their coordinates to the symbol.
    std::size_t at(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
               static_cast<std::size_t>(x);
    }
    int size_;
    // Must be declared before `fixed_`, which the constructor initialises as a copy of it.
    std::vector<bool> dark_;
    std::vector<bool> fixed_;
};

void drawFinder(Matrix &m, int cx, int cy)
{
    // 7×7 with its light separator ring, clipped at the symbol's edge.
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int x = cx + dx;
            const int y = cy + dy;
            if (x < 0 || y < 0 || x >= m.size() || y >= m.size())
                continue;
            // Distance from the centre in square rings: 0 and 1 form the dark 3×3 core, 2 is
            // light, 3 is the dark frame and 4 the light separator.
            const int ring = std::max(std::abs(dx), std::abs(dy));
            m.set(x, y, ring != 2 && ring != 4);
        }
    }
}

void drawAlignment(Matrix &m, int cx, int cy)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx)
            m.set(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }
}

// The 15 format bits (level and mask, BCH-coded, masked by 0x5412) in their
// two copies.
void drawFormat(Matrix &m, int mask)
{
    const int data = (kLevelMBits << 3) | mask;
    // For mask 1, `data` is 1 and its remainder 0x137, so the coded value 0x537 becomes 0x5125
    // after the XOR.
    const int bits = ((data << 10) | bchRemainder(data, 0x537, 10)) ^ 0x5412;
    const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    const int n = m.size();
    // Beside the top left finder: down column 8, then left along row 8.
    for (int i = 0; i <= 5; ++i)
        m.set(8, i, bit(i));
    // Bits 6 to 8 are placed singly because row 6 and column 6 belong to the timing patterns and
    // must be stepped over.
    m.set(8, 7, bit(6));
    m.set(8, 8, bit(7));
    m.set(7, 8, bit(8));
    for (int i = 9; i < 15; ++i)
        m.set(14 - i, 8, bit(i));
    // Beside the other two finders.
    for (int i = 0; i < 8; ++i)
        m.set(n - 1 - i, 8, bit(i));
    // The second copy is split: bits 0 to 7 ran leftwards along row 8 from the right edge, and
    // bits 8 to 14 go down column 8 from row n - 7 to the bottom.
    for (int i = 8; i < 15; ++i)
        m.set(8, n - 15 + i, bit(i));
    m.set(8, n - 8, true);  // the dark module, always dark
}

// Versions 7 and up: 6 version bits and 12 BCH bits, in two 6×3 blocks.
void drawVersion(Matrix &m, int version)
{
    if (version < 7)
        return;
    // Version 7 has the remainder 0xC94, so its 18 bits are 0x7C94.
    const int bits = (version << 12) | bchRemainder(version, 0x1F25, 12);
    const int n = m.size();
    for (int i = 0; i < 18; ++i) {
        const bool isDark = ((bits >> i) & 1) != 0;
        // Columns n - 11 to n - 9, just short of the finder's separator at n - 8. The second block
        // is the first with x and y exchanged.
        const int a = n - 11 + i % 3;
        const int b = i / 3;
        m.set(a, b, isDark);
        m.set(b, a, isDark);
    }
}

void drawFunctionPatterns(Matrix &m, int version)
{
    const int n = m.size();
    // The timing lines are drawn over the full length first, and the finders then overwrite their
    // ends. Reversing this would put stripes through the finders.
    for (int i = 0; i < n; ++i) {
        m.set(6, i, i % 2 == 0);
        m.set(i, 6, i % 2 == 0);
    }
    drawFinder(m, 3, 3);
    drawFinder(m, n - 4, 3);
    drawFinder(m, 3, n - 4);
    const std::array<int, 3> &centres = kAlignment.at(static_cast<std::size_t>(version - 1));
    for (const int cy : centres) {
        for (const int cx : centres) {
            // 0 marks an unused slot in the table, so version 1 gets no alignment pattern at all.
            if (cx == 0 || cy == 0)
                continue;
            // The last centre in a table row is n - 7, so these three pairs are the corners taken
            // by finders. Version 2 (n = 25) has centres 6 and 18 and keeps just the pattern at
            // 18, 18.
            const bool onFinder =
                (cx == 6 && cy == 6) || (cx == 6 && cy == n - 7) || (cx == n - 7 && cy == 6);
            // Patterns centred on row or column 6 overlay the timing line without disturbing it:
            // their centres are even, so the dark and light modules coincide.
            if (!onFinder)
                drawAlignment(m, cx, cy);
        }
    }
    // Reserve the format's areas (drawn for real once the mask is chosen).
    drawFormat(m, 0);
    drawVersion(m, version);
}

// `x` is the column and `y` the row. The last case stands for mask 7, so callers must keep `mask`
// within 0 to 7.
bool maskApplies(int mask, int x, int y)
{
    switch (mask) {
        case 0:
            return (x + y) % 2 == 0;
        case 1:
            return y % 2 == 0;
        case 2:
            return x % 3 == 0;
        case 3:
            return (x + y) % 3 == 0;
        case 4:
            return (x / 3 + y / 2) % 2 == 0;
        case 5:
            return (x * y) % 2 + (x * y) % 3 == 0;
        case 6:
            return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
        default:
            return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    }
}

// Flipping is its own inverse: applying the same mask twice restores the symbol. Marked modules
// are left alone, so the format can be drawn before or after.
void applyMask(Matrix &m, int mask)
{
    for (int y = 0; y < m.size(); ++y) {
        for (int x = 0; x < m.size(); ++x) {
            if (!m.fixed(x, y) && maskApplies(mask, x, y))
                m.flip(x, y);
        }
    }
}

// The codewords in the symbol's order, up from the bottom right in columns
// two wide, turning at each edge and passing over the vertical timing
// pattern; the bits left over stay light.
void placeData(Matrix &m, const std::vector<std::uint8_t> &codewords)
{
    const int n = m.size();
    std::size_t bitIndex = 0;
    const std::size_t bitCount = codewords.size() * 8;
    bool upward = true;
    for (int right = n - 1; right >= 1; right -= 2) {
        // Shifts the remaining pairs one column left. In version 1 the right-hand columns are 20,
        // 18 and so on to 8, then 5, 3 and 1, so column 6 is never visited.
        if (right == 6)
            right = 5;
        for (int step = 0; step < n; ++step) {
            const int y = upward ? n - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                if (m.fixed(x, y))
                    continue;
                bool isDark = false;
                // The most significant bit of a codeword goes first. Version 2 has 44 codewords,
                // or 352 bits, for 359 free modules; the last 7 are set light here but still take
                // part in masking.
                if (bitIndex < bitCount)
                    isDark = ((codewords[bitIndex / 8] >> (7 - bitIndex % 8)) & 1) != 0;
                ++bitIndex;
                m.setData(x, y, isDark);
            }
        }
        upward = !upward;
    }
}

// The standard's penalty for a masked symbol: runs of five or more, 2×2
// blocks, finder-like 1:1:3:1:1 patterns beside four light modules, and the
// dark modules' departure from half.
long penalty(const Matrix &m)
{
    const int n = m.size();
    long score = 0;
    // Out of the symbol is the light margin.
    const auto darkAt = [&](int x, int y, bool columns) {
        // Exchanging the coordinates lets the same scan serve rows and columns.
        if (columns)
            std::swap(x, y);
        return x >= 0 && y >= 0 && x < n && y < n && m.dark(x, y);
    };
    for (const bool columns : {false, true}) {
        for (int line = 0; line < n; ++line) {
            int run = 1;
            // Goes one step past the end so that a run reaching the edge is closed and scored as
            // well.
            for (int i = 1; i <= n; ++i) {
                if (i < n && darkAt(i, line, columns) == darkAt(i - 1, line, columns)) {
                    ++run;
                    continue;
                }
                // A run of 5 costs 3 and each further module 1, so 7 in a row cost 5.
                if (run >= 5)
                    score += 3 + (run - 5);
                run = 1;
            }
            static constexpr std::array<bool, 7> kFinder = {true, false, true, true,
                                                            true, false, true};
            for (int i = -4; i < n + 4; ++i) {
                bool finder = true;
                for (int k = 0; k < 7 && finder; ++k)
                    finder =
                        darkAt(i + k, line, columns) == kFinder.at(static_cast<std::size_t>(k));
                if (!finder)
                    continue;
                bool lightBefore = true;
                bool lightAfter = true;
                for (int k = 1; k <= 4; ++k) {
                    lightBefore = lightBefore && !darkAt(i - k, line, columns);
                    lightAfter = lightAfter && !darkAt(i + 6 + k, line, columns);
                }
                // Each light side counts by itself: a pattern with four light modules on both
                // sides costs 80. The margin outside the symbol counts as light.
                score += 40 * ((lightBefore ? 1 : 0) + (lightAfter ? 1 : 0));
            }
        }
    }
    long darkCount = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            darkCount += m.dark(x, y) ? 1 : 0;
            // Blocks may overlap, so a 3×3 area of one colour holds four of them and costs 12.
            if (x + 1 < n && y + 1 < n && m.dark(x, y) == m.dark(x + 1, y) &&
                m.dark(x, y) == m.dark(x, y + 1) && m.dark(x, y) == m.dark(x + 1, y + 1))
                score += 3;
        }
    }
    const long total = static_cast<long>(n) * n;
    // Ten points for each full 5 percentage points away from 50, in whole numbers: 57 % dark costs
    // 10, and 54 % costs nothing.
    score += 10 * (std::labs(darkCount * 100 / total - 50) / 5);
    return score;
}

class BitWriter {
public:
    void put(unsigned value, int count)
    {
        // Highest bit first, the order `bytes` packs them in. A count of 0 writes nothing.
        for (int bit = count - 1; bit >= 0; --bit)
            bits_.push_back(((value >> bit) & 1) != 0);
    }
    std::size_t size() const { return bits_.size(); }
    std::vector<std::uint8_t> bytes() const
    {
        // Rounded up to whole bytes, with any unfilled low bits of the last one left at 0.
        std::vector<std::uint8_t> out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i])
                out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

int countBits(int version)
{
    // The width of the length field depends on the version, so the search for a version has to
    // work out the needed bits again at each step.
    return version <= 9 ? 8 : 16;
}

}  // namespace

std::optional<QrCode> encodeQr(std::string_view bytes, std::optional<int> mask)
{
    int version = 1;
    // The range test comes first and keeps the table lookup within bounds. 14 bytes need 4 + 8 +
    // 112 = 124 of version 1's 128 bits; 15 need 132 and move on to version 2.
    while (version <= kMaxQrVersion &&
           4 + countBits(version) + 8 * bytes.size() >
               8 * static_cast<std::size_t>(
                       kLevelM.at(static_cast<std::size_t>(version - 1)).dataCodewords()))
        ++version;
    if (version > kMaxQrVersion)
        return std::nullopt;
    const BlockLayout &layout = kLevelM.at(static_cast<std::size_t>(version - 1));
    const std::size_t capacityBits = 8 * static_cast<std::size_t>(layout.dataCodewords());

    BitWriter writer;
    writer.put(kByteModeIndicator, 4);
    writer.put(static_cast<unsigned>(bytes.size()), countBits(version));
    for (const char c : bytes)
        writer.put(static_cast<unsigned char>(c), 8);
    // The terminator, cut short if less room is left. Mode and length fields end four bits into a
    // byte, so its four zeros normally complete that byte.
    writer.put(0, static_cast<int>(std::min<std::size_t>(4, capacityBits - writer.size())));
    writer.put(0, static_cast<int>((8 - writer.size() % 8) % 8));
    std::vector<std::uint8_t> data = writer.bytes();
    // The XOR switches `pad` between 0xEC and 0x11. Filling up to the exact capacity matters
    // because the split below takes that many bytes from `data`.
    for (std::uint8_t pad = 0xEC; data.size() < capacityBits / 8; pad ^= 0xEC ^ 0x11)
        data.push_back(pad);

    // Split into blocks, each with its error correction, then interleaved.
    const std::vector<std::uint8_t> generator = rsGenerator(layout.eccPerBlock);
    std::vector<std::vector<std::uint8_t>> dataBlocks;
    std::vector<std::vector<std::uint8_t>> eccBlocks;
    std::size_t taken = 0;
    for (int block = 0; block < layout.blocks1 + layout.blocks2; ++block) {
        const auto length =
            static_cast<std::size_t>(block < layout.blocks1 ? layout.data1 : layout.data2);
        dataBlocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(taken),
                                data.begin() + static_cast<std::ptrdiff_t>(taken + length));
        eccBlocks.push_back(rsRemainder(dataBlocks.back(), generator));
        taken += length;
    }
    std::vector<std::uint8_t> codewords;
    for (const auto *blocks : {&dataBlocks, &eccBlocks}) {
        std::size_t longest = 0;
        for (const auto &block : *blocks)
            longest = std::max(longest, block.size());
        // Takes the first codeword of each block, then the second, and so on. In version 9 (three
        // blocks of 36, two of 37) the last round draws from the two longer blocks alone. All data
        // codewords come before the error correction ones.
        for (std::size_t i = 0; i < longest; ++i) {
            for (const auto &block : *blocks) {
                if (i < block.size())
                    codewords.push_back(block[i]);
            }
        }
    }

    Matrix matrix(17 + 4 * version);
    // Has to precede `placeData`, which finds its free modules by the marks set here.
    drawFunctionPatterns(matrix, version);
    placeData(matrix, codewords);
    // A mask given by the caller is cut to its low three bits and skips the trials below.
    int bestMask = mask.value_or(0) & 7;
    long bestPenalty = -1;
    for (int trialMask = 0; trialMask < 8 && !mask; ++trialMask) {
        Matrix trial = matrix;
        applyMask(trial, trialMask);
        // The penalty covers the whole symbol, so the trial needs its real format bits, not the
        // ones reserved for mask 0.
        drawFormat(trial, trialMask);
        const long score = penalty(trial);
        // -1 means no trial yet, since penalties are never negative. The strict comparison lets
        // the lowest-numbered mask win a tie.
        if (bestPenalty < 0 || score < bestPenalty) {
            bestPenalty = score;
            bestMask = trialMask;
        }
    }
    applyMask(matrix, bestMask);
    // Overwrites the bits reserved for mask 0; a reader needs the mask that was really applied in
    // order to undo it.
    drawFormat(matrix, bestMask);
    return QrCode{version, matrix.size(), bestMask, matrix.modules()};
}

}  // namespace onkai
