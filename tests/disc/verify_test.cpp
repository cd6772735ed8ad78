/*
 * Tests disc verification: parsing and loading the known-dumps list, recognising the target game
 * from its header, and verify_disc on images written by the test disc builder. verify_disc is
 * exercised end to end. It opens the image, reads the header, checks main.dol, hashes the whole
 * image in 4 MiB pieces while reporting progress to a callback that may stop it, and then looks
 * the digest up in the list. The fixture writes one image per test into a temporary directory and
 * returns its raw bytes, so each test can compute the expected digest on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc/sha1.h"
#include "disc/verify.h"
#include "platform/platform.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using gc::VerifyStatus;

// This is the exact message for a recognised disc whose digest is not listed; the CISO test
// appends a note to it.
const char kUnverified[] =
    "Gallant Gus: Far Quest detected, but this dump's checksum is not in the known list. It may be a different "
    "revision, trimmed, or modified.";

// Computes the reference digest directly from the bytes, independent of any image reader.
std::string digest_of(const std::vector<uint8_t>& bytes) {
  gc::Sha1 sha;
  sha.update(bytes.data(), bytes.size());
  return gc::to_hex(sha.finish());
}

struct VerifyFixture : ::testing::Test {
  tl::test::TempDir dir;
  // This member is initialised after dir because members are constructed in declaration order, and
  // it needs the directory to exist first.
  std::string image = dir.file("disc.iso");

  // Builds the image bytes, writes them to image and returns them so that the test can hash them
  // itself.
  std::vector<uint8_t> write(const tl::test::DiscRecipe& recipe) {
    std::vector<uint8_t> bytes = tl::test::build_disc_bytes(recipe);
    EXPECT_TRUE(tl::test::write_bytes(image, bytes));
    return bytes;
  }
};

TEST(KnownDumps, ParsesLinesAsDocumented) {
  const std::string a40 = std::string(40, 'a');
  // The input covers comment and blank lines, whitespace-only and CRLF lines, and padding around
  // fields. It also has digests of 39 and 41 characters, an indented comment that carries a valid
  // digest, extra bars in a label, an empty id, and a final line with no label and no line feed.
  const std::string text =
      "# comment line\n"
      "\n"
      "   \t \r\n"
      "  GQXE7W | " + std::string(40, 'A') + " | USA release  \r\n"
      "GQXP7W|" + std::string(39, 'b') + "|too short\n"
      "GQXP7W|" + std::string(41, 'b') + "|too long\n"
      "  # indented comment|" + a40 + "|x\n"
      "GQXJ7W|" + a40 + "|label | with | bars\n"
      "|" + a40 + "\n"
      "GQXE7W|" + a40;  // last line without a line feed, no label
  const std::vector<gc::KnownDump> dumps = gc::parse_known_dumps(text);
  // Four lines survive: the padded USA line, the line whose label contains bars, the empty-id line
  // and the unterminated last line.
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_EQ(dumps[0].id, "GQXE7W");
  EXPECT_EQ(dumps[0].sha1, a40);  // lower-cased
  EXPECT_EQ(dumps[0].label, "USA release");
  EXPECT_EQ(dumps[1].id, "GQXJ7W");
  // Only the first two bars split fields; any later bars stay in the label.
  EXPECT_EQ(dumps[1].label, "label | with | bars");
  EXPECT_EQ(dumps[2].id, "");
  EXPECT_EQ(dumps[2].sha1, a40);
  EXPECT_EQ(dumps[2].label, "");
  EXPECT_EQ(dumps[3].label, "");
  // A digest field is kept whatever its characters, if 40 long.
  EXPECT_EQ(gc::parse_known_dumps("x|" + std::string(40, '?') + "|odd").size(), 1u);
}

TEST(KnownDumps, LoadsFromNonAsciiPathAndMissingFileIsEmpty) {
  tl::test::TempDir dir;
  // The file name contains a UTF-8 encoded non-ASCII letter, so this checks that such a path can
  // be opened.
  const std::string path = dir.file("kn\xC3\xB6wn dumps.txt");
  const std::string line = "GQXE7W|" + std::string(40, 'c') + "|Disc\n";
  ASSERT_TRUE(tl::test::write_bytes(path, std::vector<uint8_t>(line.begin(), line.end())));
  const std::vector<gc::KnownDump> dumps = gc::load_known_dumps(path);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].label, "Disc");
  // A missing file yields an empty list rather than an error.
  EXPECT_TRUE(gc::load_known_dumps(dir.file("missing.txt")).empty());
}

TEST(Identification, RecognisesTheGame) {
  const struct {
    const char* id;
    const char* title;
    bool expected;
  } cases[] = {
      {"GQXE7W", "Anything at all", true},
      {"GABC01", "Gallant Gus: Far Quest", true},
      {"GXYZ99", "THE GALLANT GUS COLLECTION", true},
      {"DQXE7W", "Gallant Gus: Far Quest", false},  // demo discs start with D
      {"GQXE7", "Gallant Gus", false},              // id too short
      {"GQXE7WX", "Gallant Gus", false},
      {"GABC01", "Gallant  Gus", false},
      {"GQXP7W", "", false},
  };
  // As the cases show, the id GQXE7W is accepted whatever the title. Any other id must be exactly
  // six characters long, must not start with D, and needs a title that matches the name regardless
  // of case; a doubled space or an empty title fails.
  for (const auto& c : cases) {
    gc::DiscHeader header;
    header.id = c.id;
    header.title = c.title;
    EXPECT_EQ(gc::is_target_game(header), c.expected) << c.id << " " << c.title;
  }
}

TEST(Identification, StatusNames) {
  EXPECT_EQ(gc::status_name(VerifyStatus::NotValid), "Not a valid disc");
  EXPECT_EQ(gc::status_name(VerifyStatus::WrongGame), "Wrong game");
  EXPECT_EQ(gc::status_name(VerifyStatus::Unverified), "Recognized (unverified dump)");
  EXPECT_EQ(gc::status_name(VerifyStatus::Verified), "Verified");
  // A value outside the four enumerators maps to "?" instead of failing.
  EXPECT_EQ(gc::status_name(static_cast<VerifyStatus>(4)), "?");
}

TEST_F(VerifyFixture, UnlistedDumpIsUnverifiedWithItsDigestAndProgress) {
  const std::vector<uint8_t> bytes = write(tl::test::standard_disc());
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  // The callback returns true to keep hashing. The empty list means no digest can match, so the
  // best possible result is Unverified.
  gc::VerifyResult r = gc::verify_disc(image, {}, [&](uint64_t done, uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  });
  EXPECT_EQ(r.status, VerifyStatus::Unverified);
  EXPECT_EQ(r.message, kUnverified);
  EXPECT_EQ(r.sha1, digest_of(bytes));
  EXPECT_EQ(r.header.id, "GQXE7W");
  EXPECT_EQ(r.format, "ISO (uncompressed)");
  EXPECT_TRUE(r.dol_ok);
  EXPECT_TRUE(r.label.empty());

  // One call per 4 MiB piece, the last one at the end of the image.
  const uint64_t piece = 4 * 1024 * 1024;
  // There is one call per started piece, which is the ceiling of size over 4 MiB: a 9 MiB image
  // would give 3 calls.
  ASSERT_EQ(calls.size(), (bytes.size() + piece - 1) / piece);
  ASSERT_GE(calls.size(), 2u);
  // The first call reports one full piece done against the total, and the last reports done equal
  // to total.
  EXPECT_EQ(calls[0], std::make_pair(piece, uint64_t{bytes.size()}));
  EXPECT_EQ(calls.back(), std::make_pair(uint64_t{bytes.size()}, uint64_t{bytes.size()}));
}

TEST_F(VerifyFixture, ListedDigestIsVerifiedWithTheFirstMatchingLabel) {
  const std::string digest = digest_of(write(tl::test::standard_disc()));
  std::string upper = digest;
  // Upper-cases the digest, so this list entry matches only if parsing lower-cases digests before
  // they are compared.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The list holds three entries: a wrong digest, the upper-cased digest under an unrelated id,
  // and the right digest under the disc's own id. The second entry wins because it comes first, so
  // the id plays no part in picking the label.
  const std::string text = "GQXE7W|" + std::string(40, '0') + "|Other\n"
                           "XXXXXX|" + upper + "|First match\n"
                           "GQXE7W|" + digest + "|Second match\n";
  // Passing nullptr means no progress callback.
  gc::VerifyResult r = gc::verify_disc(image, gc::parse_known_dumps(text), nullptr);
  EXPECT_EQ(r.status, VerifyStatus::Verified);
  EXPECT_EQ(r.label, "First match");
  EXPECT_EQ(r.message, "Verified: First match");
  EXPECT_EQ(r.sha1, digest);
}

TEST_F(VerifyFixture, OtherGamesAreRefusedUnlessTheirIdIsListed) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  // An id starting with D is refused even though the title contains the full name.
  recipe.id = "DQXE7W";
  recipe.title = "Gallant Gus: Far Quest Demo";
  write(recipe);
  gc::VerifyResult r = gc::verify_disc(image, {}, nullptr);
  EXPECT_EQ(r.status, VerifyStatus::WrongGame);
  EXPECT_EQ(r.message, "This disc is \"Gallant Gus: Far Quest Demo\" (DQXE7W), not Gallant Gus: Far Quest.");
  // A refused disc is never hashed, so no digest is reported.
  EXPECT_TRUE(r.sha1.empty());
  EXPECT_EQ(r.header.title, "Gallant Gus: Far Quest Demo");

  // A disc that fails identification is still hashed and reported as Unverified when its id is in
  // the list, even though the listed digest does not match.
  recipe.id = "RPGE01";
  recipe.title = "Unrelated";
  const std::vector<uint8_t> bytes = write(recipe);
  r = gc::verify_disc(image, gc::parse_known_dumps("RPGE01|" + std::string(40, 'f') + "|x"), nullptr);
  EXPECT_EQ(r.status, VerifyStatus::Unverified);
  gc::Sha1 sha;
  sha.update(bytes.data(), bytes.size());
  EXPECT_EQ(r.sha1, gc::to_hex(sha.finish()));
}

TEST_F(VerifyFixture, DamagedDolAndUnopenableImageAreNotValid) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.dol = std::vector<uint8_t>(256, 0);  // no sections, so no entry point
  write(recipe);
  gc::VerifyResult r = gc::verify_disc(image, {}, nullptr);
  EXPECT_EQ(r.status, VerifyStatus::NotValid);
  // dol_ok is false and there is no digest, because the DOL check comes before hashing; the
  // header, however, has already been read.
  EXPECT_EQ(r.message, "main.dol is damaged: DOL entry point is not inside a section");
  EXPECT_FALSE(r.dol_ok);
  EXPECT_TRUE(r.sha1.empty());
  EXPECT_EQ(r.header.id, "GQXE7W");

  // Opening fails before any format is detected or any header is read, so both fields stay empty.
  r = gc::verify_disc(dir.file("absent.iso"), {}, nullptr);
  EXPECT_EQ(r.status, VerifyStatus::NotValid);
  EXPECT_EQ(r.message, "Could not open file: " + dir.file("absent.iso"));
  EXPECT_TRUE(r.format.empty());
  EXPECT_TRUE(r.header.id.empty());
}

TEST_F(VerifyFixture, CancellingOnTheLastCallDiscardsTheDigest) {
  const std::vector<uint8_t> bytes = write(tl::test::standard_disc());
  // The callback returns false only on the final call, where done equals total. The whole image
  // has been read by then, yet the result is still reported as cancelled with no digest.
  gc::VerifyResult r =
      gc::verify_disc(image, {}, [&](uint64_t done, uint64_t total) { return done < total; });
  EXPECT_EQ(r.status, VerifyStatus::NotValid);
  EXPECT_EQ(r.message, "Cancelled while hashing.");
  EXPECT_TRUE(r.sha1.empty());
  // The DOL check passed before hashing began, so dol_ok stays true.
  EXPECT_TRUE(r.dol_ok);
}

TEST_F(VerifyFixture, ReadFailureWhileHashingIsReported) {
  write(tl::test::standard_disc());
  // The image shrinks after it was opened: the next 4 MiB piece cannot be read.
  gc::VerifyResult r = gc::verify_disc(image, {}, [&](uint64_t, uint64_t) {
    std::error_code ec;
    std::filesystem::resize_file(platform::path_from_utf8(image), 4096, ec);
    return !ec;
  });
  EXPECT_EQ(r.status, VerifyStatus::NotValid);
  EXPECT_EQ(r.message, "Read error while hashing: read error");
  EXPECT_TRUE(r.sha1.empty());
}

TEST_F(VerifyFixture, CisoGetsTheScrubbingNoteAndTheSameDigest) {
  const std::vector<uint8_t> bytes = tl::test::build_disc_bytes(tl::test::small_disc());
  tl::test::CisoOptions every_block;
  every_block.omit_zero_blocks = false;
  ASSERT_TRUE(tl::test::write_ciso(bytes, image, every_block));
  gc::VerifyResult r = gc::verify_disc(image, {}, nullptr);
  EXPECT_EQ(r.status, VerifyStatus::Unverified);
  // For a CISO image, the note is appended to the usual unverified message.
  EXPECT_EQ(r.message, std::string(kUnverified) +
                           " (CISO/GCZ files are often scrubbed, which changes the checksum but not the game.)");
  // The digest covers the expanded disc, so it equals the digest of the plain bytes.
  EXPECT_EQ(r.sha1, digest_of(bytes));
  EXPECT_EQ(r.format, "CISO, 32 KiB blocks");
}

}  // namespace
