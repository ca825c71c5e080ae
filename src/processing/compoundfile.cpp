/*
 * Builds the whole file in one zeroed buffer. compoundFile first settles how many sectors each
 * region takes, derives the start sector of each from those counts, then fills header, DIFAT, FAT,
 * directory and stream in place through the little-endian put helpers. The FAT chains and the
 * header refer to regions by the same start numbers, so a change to the layout has to begin there.
 */
#include "processing/compoundfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vetrel::xls {

namespace {

constexpr int SectorSize = 512;
constexpr int EntriesPerSector = SectorSize / 4; // FAT entries a sector
constexpr int HeaderFatSlots = 109;              // FAT sector numbers the header holds
constexpr int DifatSlots = EntriesPerSector - 1; // the last slot chains to the next DIFAT sector
constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSect = 0xFFFFFFFD;
constexpr std::uint32_t DifatSect = 0xFFFFFFFC;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;

void put16(char *p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put32(char *p, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = char((v >> (8 * k)) & 0xFF);
}

void put64(char *p, std::uint64_t v)
{
    put32(p, std::uint32_t(v & 0xFFFFFFFF));
    put32(p + 4, std::uint32_t(v >> 32));
}

qsizetype ceilDiv(qsizetype a, qsizetype b)
{
    return (a + b - 1) / b;
}

// Needs a zeroed 128-byte slot, since the name's terminator and the fields not written here rely
// on it. The stored name length is in bytes and counts the terminator: "Workbook" gives (8 + 1) *
// 2 = 18.
void putEntry(char *e, const char16_t *name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
              std::uint64_t size)
{
    int units = 0;
    for (; name[units] != 0; ++units)
        put16(e + 2 * units, name[units]);
    put16(e + 0x40, std::uint16_t((units + 1) * 2));
    e[0x42] = char(type);
    e[0x43] = 1; // black
    put32(e + 0x44, NoStream);
    put32(e + 0x48, NoStream);
    put32(e + 0x4C, child);
    put32(e + 0x74, start);
    put64(e + 0x78, size);
}

} // namespace

QByteArray compoundFile(const QByteArray &workbookStream)
{
    const qsizetype size = std::max<qsizetype>(workbookStream.size(), MinRegularStream);
    const qsizetype w = ceilDiv(size, SectorSize);
    // FAT sectors must cover every sector, themselves and the DIFAT included.
    qsizetype f = 1;
    qsizetype d = 0;
    // Adding FAT or DIFAT sectors can itself call for more, so repeat until both counts hold. With
    // w = 127 and f = 1 there are 129 sectors to map, giving f = 2; the next pass maps 130, still
    // 2, and ends.
    for (;;) {
        const qsizetype nf = ceilDiv(w + 1 + f + d, EntriesPerSector);
        const qsizetype nd = nf > HeaderFatSlots ? ceilDiv(nf - HeaderFatSlots, DifatSlots) : 0;
        if (nf == f && nd == d)
            break;
        f = nf;
        d = nd;
    }
    const qsizetype difatStart = w;
    const qsizetype fatStart = w + d;
    const qsizetype dirSector = w + d + f;
    const qsizetype sectors = dirSector + 1;

    QByteArray file((sectors + 1) * SectorSize, '\0');
    char *base = file.data();
    // The header fills the first 512 bytes, so sector 0 starts at byte 512.
    auto sector = [base](qsizetype n) { return base + (n + 1) * SectorSize; };

    // Header.
    static const unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(base, Signature, sizeof Signature);
    put16(base + 0x18, 0x003E);
    put16(base + 0x1A, 0x0003);
    put16(base + 0x1C, 0xFFFE);
    // A power of two: 2^9 = 512 has to agree with SectorSize.
    put16(base + 0x1E, 9);
    put16(base + 0x20, 6);
    put32(base + 0x2C, std::uint32_t(f));
    put32(base + 0x30, std::uint32_t(dirSector));
    put32(base + 0x38, MinRegularStream);
    put32(base + 0x3C, EndOfChain);
    put32(base + 0x44, d > 0 ? std::uint32_t(difatStart) : EndOfChain);
    put32(base + 0x48, std::uint32_t(d));
    for (int k = 0; k < HeaderFatSlots; ++k)
        put32(base + 0x4C + 4 * k, k < f ? std::uint32_t(fatStart + k) : FreeSect);

    // DIFAT sectors: the FAT sector numbers beyond the header's 109.
    for (qsizetype s = 0; s < d; ++s) {
        char *p = sector(difatStart + s);
        for (int k = 0; k < DifatSlots; ++k) {
            // Numbering goes on where the header stops: the second DIFAT sector (s = 1) starts at
            // FAT sector 109 + 127 = 236.
            const qsizetype fat = HeaderFatSlots + s * DifatSlots + k;
            put32(p + 4 * k, fat < f ? std::uint32_t(fatStart + fat) : FreeSect);
        }
        put32(p + 4 * DifatSlots, s + 1 < d ? std::uint32_t(difatStart + s + 1) : EndOfChain);
    }

    // FAT: the stream's chain, then the sectors of the file's own structures;
    // the rest is free.
    auto setFat = [&](qsizetype n, std::uint32_t v) {
        // Entry 130, for example, is slot 2 of the second FAT sector.
        put32(sector(fatStart + n / EntriesPerSector) + 4 * (n % EntriesPerSector), v);
    };
    // Must come before the chains are set. An entry left at zero would read as a link to sector 0.
    for (qsizetype n = 0; n < f * EntriesPerSector; ++n)
        setFat(n, FreeSect);
    for (qsizetype n = 0; n < w; ++n)
        setFat(n, n + 1 < w ? std::uint32_t(n + 1) : EndOfChain);
    for (qsizetype n = 0; n < d; ++n)
        setFat(difatStart + n, DifatSect);
    for (qsizetype n = 0; n < f; ++n)
        setFat(fatStart + n, FatSect);
    setFat(dirSector, EndOfChain);

    // Directory: the root and the one stream; the other two slots are empty.
    char *dir = sector(dirSector);
    putEntry(dir, u"Root Entry", 5, 1, EndOfChain, 0);
    putEntry(dir + 128, u"Workbook", 2, NoStream, 0, std::uint64_t(size));
    for (int k = 2; k < 4; ++k) {
        char *e = dir + 128 * k;
        // Zero would name entry 0, the root, so empty slots need NoStream too.
        put32(e + 0x44, NoStream);
        put32(e + 0x48, NoStream);
        put32(e + 0x4C, NoStream);
    }

    // Copies the unpadded length; the padding is the buffer's own zeros.
    std::memcpy(sector(0), workbookStream.constData(), std::size_t(workbookStream.size()));
    return file;
}

} // namespace vetrel::xls
