// Reading stored objects far enough to copy them: where they end, what they
// refer to, and the keys a copy changes.
#include "pdf/syntax/object_syntax.hpp"
#include "pdf/syntax/text_string.hpp"
#include "pdf/syntax/tokens.hpp"
#include "pdf/syntax/value.hpp"

#include <qpdf/QPDFObjectHandle.hh>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using folder_merge::pdf::Edit;
using folder_merge::pdf::Scan;
using folder_merge::pdf::ScannedObject;

// The object's value with every reference written as "<N.G>".
std::string renumbered(const std::string& bytes, const ScannedObject& object) {
  // The offsets of the references count from the start of `bytes`, not of the value, so the whole
  // buffer goes to `edited` along with the span to keep. For "1 0 obj 12 0 R endobj" the result is
  // "<12.0>", without header or endobj.
  std::vector<Edit> edits;
  for (const auto& ref : object.references) {
    edits.push_back({ref.begin, ref.end, "<" + std::to_string(ref.number) + "." + std::to_string(ref.generation) + ">"});
  }
  return folder_merge::pdf::edited(bytes, object.value_begin, object.value_end, edits);
}

// Scans `bytes` as object 1 0 twice, the second time reading its value in
// the same pass: both scans must find the same, and the value must be the
// one parse_value reads of the span scanned.
Scan scanned_alike(const std::string& bytes, bool whole, ScannedObject& object) {
  folder_merge::pdf::Value value;
  ScannedObject with_value;
  // Without a Value to fill, the scan just records places; the call below builds the value in the
  // same pass and must reach the same verdict.
  const auto scan = folder_merge::pdf::scan_indirect_object(bytes, 1, 0, whole, object);
  EXPECT_EQ(folder_merge::pdf::scan_indirect_object(bytes, 1, 0, whole, with_value, &value), scan);
  // After any other verdict the places and the value are not compared; the caller checks the
  // verdict itself.
  if (scan != Scan::Ok) {
    return scan;
  }
  // Flattens the scan into plain numbers, so that one comparison covers the value's span, the
  // stream flag, the start of the data and each reference, and a mismatch is printed readably.
  auto places = [](const ScannedObject& scanned) {
    std::vector<std::size_t> found = {scanned.value_begin, scanned.value_end, scanned.stream, scanned.data_begin};
    for (const auto& ref : scanned.references) {
      found.insert(found.end(), {ref.begin, ref.end, std::size_t(ref.number), std::size_t(ref.generation)});
    }
    return found;
  };
  // The same for the dictionary's keys, four offsets each. The order counts too: the keys must be
  // found in the same sequence.
  auto keys = [](const ScannedObject& scanned) {
    std::vector<std::size_t> found;
    for (const auto& key : scanned.keys) {
      found.insert(found.end(), {key.key_begin, key.key_end, key.value_begin, key.end});
    }
    return found;
  };
  EXPECT_EQ(places(with_value), places(object));
  EXPECT_EQ(keys(with_value), keys(object));
  folder_merge::pdf::Value parsed;
  // Cuts out exactly the scanned span, with no header or endobj around it, so a span that is a
  // byte too long or too short shows up as a failed parse or another value.
  EXPECT_EQ(folder_merge::pdf::parse_value(bytes.substr(object.value_begin, object.value_end - object.value_begin),
                                           parsed),
            Scan::Ok);
  // The values are compared by their written text, which takes in everything nested inside them.
  EXPECT_EQ(folder_merge::pdf::text_of(value), folder_merge::pdf::text_of(parsed));
  return scan;
}

TEST(ObjectSyntax, FindsEveryReferenceAndNothingElse) {
  struct Case {
    const char* name;
    std::string value;
    std::string expected;  // the value, references marked
  };
  // A reference is the two whole numbers right before an R, so in [1 2 3 R 4 5 R] the 1 stays a
  // number and 2 3 R is the first reference. An R inside a string, a hex string, a comment or a
  // name must not count.
  const std::vector<Case> cases = {
      {"at the top", "12 0 R", "<12.0>"},
      {"in a dictionary", "<< /Font 5 0 R /Size 12 /Kids [6 0 R 7 1 R] >>",
       "<< /Font <5.0> /Size 12 /Kids [<6.0> <7.1>] >>"},
      {"deep down", "[[[<< /A [[1 0 R]] >>]]]", "[[[<< /A [[<1.0>]] >>]]]"},
      {"numbers that are not one", "[1 2 3 R 4 5 R]", "[1 <2.3> <4.5>]"},
      {"a run of numbers that ends in one", "<< /W [1 2 3 4 0 R 5] /N 6 >>", "<< /W [1 2 3 <4.0> 5] /N 6 >>"},
      {"without white space", "[1 0 R/A 2 0 R]", "[<1.0>/A <2.0>]"},
      {"R and endobj in a string", "[(3 0 R endobj) 4 0 R]", "[(3 0 R endobj) <4.0>]"},
      {"nested and escaped parentheses", "[(a (3 0 R) \\) 5 0 R \\\\) 6 0 R]", "[(a (3 0 R) \\) 5 0 R \\\\) <6.0>]"},
      {"in a hex string", "<< /S <3020302052> /T 8 0 R >>", "<< /S <3020302052> /T <8.0> >>"},
      {"in a comment", "[ % 9 0 R ]\n 10 0 R ]", "[ % 9 0 R ]\n <10.0> ]"},
      {"names with escapes", "<< /A#20B 11 0 R /R 12 0 R >>", "<< /A#20B <11.0> /R <12.0> >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = "1 0 obj\n" + c.value + "\nendobj\n";
    ScannedObject object;
    ASSERT_EQ(scanned_alike(bytes, true, object), Scan::Ok);
    // These values are followed by endobj, so none may be taken for a stream's dictionary.
    EXPECT_FALSE(object.stream);
    EXPECT_EQ(renumbered(bytes, object), c.expected);
  }
}

TEST(ObjectSyntax, KeysOfTheObjectsOwnDictionary) {
  // The bytes stop within the data, and the scan still succeeds although they are said to be the
  // whole file: it ends where the data begins and does not look for endstream.
  const std::string bytes = "1 0 obj <</Length 5 0 R /Inner << /Length 3 >> /StructParents 7>>stream\r\nDATA";
  ScannedObject object;
  ASSERT_EQ(scanned_alike(bytes, true, object), Scan::Ok);
  ASSERT_TRUE(object.stream);
  // Both bytes of the CR LF after the keyword belong to the line end, so the data starts at the D.
  EXPECT_EQ(bytes.substr(object.data_begin), "DATA");
  std::vector<std::string> keys;
  for (const auto& key : object.keys) {
    // From the start of the key to the end of its value, so each text shows the pair as a copy
    // would find it.
    keys.push_back(bytes.substr(key.key_begin, key.end - key.key_begin));
  }
  // The /Length inside /Inner appears just as part of that value. Listing it separately would let
  // a change meant for the stream's own /Length hit the wrong one.
  EXPECT_EQ(keys, (std::vector<std::string>{"/Length 5 0 R", "/Inner << /Length 3 >>", "/StructParents 7"}));
}

// Bytes of object 1 0 (the whole file, or more to come), and what the scan
// and the parser make of them.
struct ScanCase {
  const char* name;
  std::string bytes;
  // Decides what running out of bytes means: Bad when they are the whole file, NeedMore when a
  // longer piece could still complete the object. "1 0 obj << /A (open" is tested both ways.
  bool whole;
  Scan expected;
};

// Each case goes through both kinds of scan, with and without a value, and these must agree before
// the verdict is compared with the expected one.
void expect_scans(const std::vector<ScanCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScannedObject object;
    EXPECT_EQ(scanned_alike(c.bytes, c.whole, object), c.expected);
  }
}

TEST(ObjectSyntax, WhatItCannotVouchForIsLeftToTheParser) {
  // A doubtful object is refused rather than half understood: in [-1 0 R] the scan must not pick
  // out 1 0 R. In "[1 2" with more to come, the 2 may be the start of a longer number or part of a
  // reference, so it asks for more bytes.
  expect_scans({
      {"another object's number", "2 0 obj 1 endobj", true, Scan::Bad},
      {"another generation", "1 1 obj 1 endobj", true, Scan::Bad},
      {"no obj keyword", "1 0 1 endobj", true, Scan::Bad},
      {"a stray keyword", "1 0 obj [1 foo] endobj", true, Scan::Bad},
      {"a key without a value", "1 0 obj << /A >> endobj", true, Scan::Bad},
      {"a value without a key", "1 0 obj << 1 2 >> endobj", true, Scan::Bad},
      {"no endobj", "1 0 obj 1 2 0 obj", true, Scan::Bad},
      {"stream after no dictionary", "1 0 obj [1] stream\nx", true, Scan::Bad},
      {"stream with a CR alone", "1 0 obj <<>> stream\rx", true, Scan::Bad},
      {"a bad hex string", "1 0 obj <12zz> endobj", true, Scan::Bad},
      {"a reference with a sign", "1 0 obj [-1 0 R] endobj", true, Scan::Bad},
      {"a reference with a real number", "1 0 obj [1.0 0 R] endobj", true, Scan::Bad},
      {"a reference with a plus sign", "1 0 obj [+1 0 R] endobj", true, Scan::Bad},
      {"the file ends inside", "1 0 obj << /A (open", true, Scan::Bad},
      {"cut short in a string", "1 0 obj << /A (open", false, Scan::NeedMore},
      {"cut short in a number", "1 0 obj [1 2", false, Scan::NeedMore},
      {"cut short before endobj", "1 0 obj 12 0 R", false, Scan::NeedMore},
  });
}

// "N G obj" as writers write it is read byte by byte, anything else by its
// tokens: both give the same answers.
TEST(ObjectSyntax, ObjectHeadersWrittenAnyWay) {
  // 4294967297 is 2 to the 32nd plus 1, which would become 1, the number asked for, if it were cut
  // to 32 bits; it has to be refused instead. A delimiter such as << may follow obj directly,
  // while obj5 is a different word.
  expect_scans({
      {"plain", "1 0 obj 5 endobj", true, Scan::Ok},
      {"white space around", " \r\n1 \t0\n\nobj\n5 endobj", true, Scan::Ok},
      {"no white space after obj", "1 0 obj<</A 2 0 R>>endobj", true, Scan::Ok},
      {"leading zeros", "0001 00 obj 5 endobj", true, Scan::Ok},
      {"ten digits", "0000000001 0 obj 5 endobj", true, Scan::Ok},
      {"a comment between", "1 % note\n0 obj 5 endobj", true, Scan::Ok},
      {"a plus sign", "+1 0 obj 5 endobj", true, Scan::Ok},
      {"a minus sign", "-1 0 obj 5 endobj", true, Scan::Bad},
      {"past an int", "4294967297 0 obj 5 endobj", true, Scan::Bad},
      {"no space before obj", "1 0obj 5 endobj", true, Scan::Bad},
      {"more after obj", "1 0 obj5 endobj", true, Scan::Bad},
      {"obj cut short", "1 0 ob", true, Scan::Bad},
      {"obj cut short, more to come", "1 0 ob", false, Scan::NeedMore},
      {"nothing after obj, more to come", "1 0 obj", false, Scan::NeedMore},
  });
}

TEST(ObjectSyntax, ObjectStreamMembersAndStreamEnds) {
  ScannedObject object;
  // A member of an object stream has no "N G obj" and no endobj, so it is scanned with scan_value.
  // The white space around it is not part of the value's span.
  const std::string member = " << /Type /Annot /P 3 0 R /Dest (x) >>\n";
  ASSERT_EQ(folder_merge::pdf::scan_value(member, object), Scan::Ok);
  EXPECT_EQ(renumbered(member, object), "<< /Type /Annot /P <3.0> /Dest (x) >>");
  EXPECT_EQ(folder_merge::pdf::scan_value("1 2", object), Scan::Bad);  // two values

  // The keyword may follow the data directly or after one line end, be it LF, CR LF or CR alone,
  // and endobj has to come after it.
  for (const std::string end : {"endstream endobj", "\nendstream\nendobj", "\r\nendstream\r\nendobj", "\rendstream endobj"}) {
    EXPECT_TRUE(folder_merge::pdf::ends_stream(end)) << end;
  }
  // Refused are other bytes before the keyword, a keyword without endobj behind it, one cut short,
  // and one followed by the next object's header.
  for (const std::string end : {"xendstream endobj", "endstream", "\n\nendstrea", "endstream 1 0 obj"}) {
    EXPECT_FALSE(folder_merge::pdf::ends_stream(end)) << end;
  }
}

// A string's bytes as qpdf reads them, whatever its escapes and ends of
// line: names of destinations and files are told apart by them.
TEST(ObjectSyntax, StringBytesAreTheOnesQpdfReads) {
  // The expected bytes come from qpdf, not from this table. An octal escape takes at most three
  // digits, so \1012 is an A followed by a 2, and \777 is more than a byte can hold. The string
  // with zero bytes is given its length of 8, since a plain literal would end at the first zero.
  const std::vector<std::string> strings = {
      "()",
      "(plain)",
      "(nested (parens) (and (more)))",
      "(\\n\\r\\t\\b\\f)",
      "(\\(\\)\\\\)",
      "(\\101\\1012\\0\\53\\0537)",
      "(\\777\\4000)",
      "(unknown \\q escape)",
      "(line\r\nend, cr\rend, lf\nend)",
      "(contin\\\r\nued, contin\\\nued, contin\\\rued)",
      std::string("(\xfe\xff\0A\0B)", 8),
      "<>",
      "<48656c6C6F>",
      "<4 8\n6>",
      "<feff00e9>",
  };
  for (const auto& text : strings) {
    folder_merge::pdf::Value value;
    ASSERT_EQ(folder_merge::pdf::parse_value(text, value), Scan::Ok) << text;
    // Compares raw bytes, not text: the leading FE FF of a UTF-16 string has to be kept.
    EXPECT_EQ(folder_merge::pdf::string_bytes(value), QPDFObjectHandle::parse(text).getStringValue()) << text;
  }
}

// Strings the merge writes, and the text they hold, are those qpdf writes
// and reads: the merged file's names and titles compare and sort as before.
TEST(ObjectSyntax, StringsAndTextAreWrittenAndReadAsQpdfDoes) {
  const std::vector<std::string> bytes = {
      "",
      "plain",
      "with (parens), a \\ and ends of line\n\r\t\b\f",
      std::string("\0\x01 control", 10),
      "Latin-1 caf\xe9 and \x7f",
      "\xfe\xff\x4e\x2d\x65\x87",
      "\xef\xbb\xbf" "explicit UTF-8",
      "\x80\x81\x82\x83 mostly unusual \x90\x91\x92\x93\x94\x95",
      "\xff\xfe\x2d\x4e\x87\x65",                            // UTF-16 with the low byte first
      std::string("\xfe\xff\xd8\x3d\xde\x00\x00!\x01", 9),  // a pair of surrogates, a byte left over
  };
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(folder_merge::pdf::text_of_bytes(one), QPDFObjectHandle::newString(one).getUTF8Value()) << byte;
  }
  for (const auto& each : bytes) {
    EXPECT_EQ(folder_merge::pdf::string_value(each).text, QPDFObjectHandle::newString(each).unparse()) << each;
    EXPECT_EQ(folder_merge::pdf::text_of_bytes(each), QPDFObjectHandle::newString(each).getUTF8Value()) << each;
  }
  for (const std::string utf8 : {"plain", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xe2\x80\xa2 bullet", "",
                                 "\xe2\x82\xac euro", "\xcb\x98 breve", "\x18 a control PDFDocEncoding uses",
                                 "no-break\xc2\xa0space", "emoji \xf0\x9f\x98\x80", "\xc2\xad soft hyphen"}) {
    EXPECT_EQ(folder_merge::pdf::text_string_bytes(utf8), QPDFObjectHandle::newUnicodeString(utf8).getStringValue())
        << utf8;
  }
}

// Text that no well-formed string holds is read as viewers show it: each
// character that cannot be made out is one replacement character.
TEST(ObjectSyntax, MalformedTextIsReadAsReplacementCharacters) {
  const struct {
    std::string bytes;
    std::string text;
  } rows[] = {
      {std::string("\xfe\xff\xd8\x00\x00\x41", 6), "\xef\xbf\xbd" "A"},  // a high surrogate alone
      {std::string("\xfe\xff\xdc\x00", 4), "\xef\xbf\xbd"},              // a low surrogate alone
      {std::string("\xfe\xff\xd8\x00", 4), "\xef\xbf\xbd"},              // a high surrogate at the end
      {"\x7f\x9f\xad", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // bytes PDFDocEncoding leaves undefined
  };
  for (const auto& row : rows) {
    EXPECT_EQ(folder_merge::pdf::text_of_bytes(row.bytes), row.text);
  }
  // A name that is not UTF-8 (a POSIX file name may be any bytes) is
  // written with replacement characters, never read as another character.
  const struct {
    std::string utf8;
    std::string bytes;
  } written[] = {
      {"a\xffz", std::string("\xfe\xff\x00" "a\xff\xfd\x00z", 8)},
      {"\xc0\xaf", "\xfe\xff\xff\xfd\xff\xfd"},                 // "/" written too long
      {"\xed\xa0\x80", "\xfe\xff\xff\xfd\xff\xfd\xff\xfd"},  // a surrogate in UTF-8
      {"\xe2\x82", "\xfe\xff\xff\xfd\xff\xfd"},                 // cut short
  };
  for (const auto& row : written) {
    EXPECT_EQ(folder_merge::pdf::text_string_bytes(row.utf8), row.bytes) << row.utf8;
  }
}


TEST(ObjectSyntax, WholeNumbersAreReadOnlyWhereTheyFit) {
  struct Case {
    const char* text;
    bool fits_int;
    int as_int;
  };
  // The whole text has to be a number, so 12a, a lone sign and the empty text are refused.
  // 2147483647 is the largest int and one more no longer fits. The smallest is written as a
  // subtraction because the literal 2147483648 is itself no int.
  const std::vector<Case> cases = {
      {"0", true, 0},           {"+12", true, 12},         {"-5", true, -5},
      {"007", true, 7},         {"999999999", true, 999999999}, {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1}, {"12a", false, 0},
      {"", false, 0},           {"+", false, 0},           {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    EXPECT_EQ(folder_merge::pdf::whole_number(std::string_view(c.text), value), c.fits_int);
    // After a refusal the content of `value` is not checked, so callers must go by the result.
    if (c.fits_int) {
      EXPECT_EQ(value, c.as_int);
    }
  }
  // The limit follows the type of the variable passed in: with a long long, the 2147483648 refused
  // above would fit, and the edge moves to 9223372036854775807.
  long long big = 0;
  EXPECT_TRUE(folder_merge::pdf::whole_number(std::string_view("9223372036854775807"), big));
  EXPECT_EQ(big, 9223372036854775807LL);
  EXPECT_FALSE(folder_merge::pdf::whole_number(std::string_view("9223372036854775808"), big));
}

}  // namespace
