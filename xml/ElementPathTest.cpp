/*
 * Runs ReadElementPath over two tables of path texts, one that fits the grammar in ElementPath.h
 * and one that breaks it. Valid paths are checked for kind, first step and position; for malformed
 * ones the kind alone is checked, so the position of the offending unit is not pinned here.
 */
#include "xml/ElementPath.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  const char16_t* text;
  int32_t kind;
  int32_t stepStart; // checked for valid paths only
};

TEST(ElementPath, ValidPathsGiveTheirKindAndFirstStep) {
  const PathCase cases[] = {
      {nullptr, PATH_EMPTY, 0},
      {u"", PATH_EMPTY, 0},
      {u"Item", PATH_RELATIVE, 0},
      {u"ns:Item", PATH_RELATIVE, 0},
      {u"It\u0001em\u00E9", PATH_RELATIVE, 0},  // control and non-ASCII units are name units
      {u"Item/Sub", PATH_RELATIVE, 0},
      {u"Item[1]", PATH_RELATIVE, 0},
      {u"Item[12]", PATH_RELATIVE, 0},
      {u"Item[0]", PATH_RELATIVE, 0},            // not a number: read as a name
      {u"Item[]", PATH_RELATIVE, 0},
      {u"Item[x]", PATH_RELATIVE, 0},
      {u"Item[@a]", PATH_RELATIVE, 0},
      {u"Item[@a=b]", PATH_RELATIVE, 0},
      {u"Item[@a=]", PATH_RELATIVE, 0},
      {u"Item[@a='x]y']", PATH_RELATIVE, 0},
      {u"Item[@a=\"x'y\"]", PATH_RELATIVE, 0},
      {u"Item[@a=b c]", PATH_RELATIVE, 0},       // an unquoted value runs to ']'
      {u"Item/@ChangType", PATH_RELATIVE, 0},
      {u"Item/@", PATH_RELATIVE, 0},
      {u"Item//Sub", PATH_RELATIVE, 0},          // an empty step
      {u"a[2]/b[@k='v']/c", PATH_RELATIVE, 0},
      {u"a/b/@c", PATH_RELATIVE, 0},
      {u"/Item", PATH_ROOTED, 1},
      {u"/Item/Sub", PATH_ROOTED, 1},
      {u"/Item/@a", PATH_ROOTED, 1},
      {u"//Item", PATH_DESCENDANT, 2},
      {u"//Item[1]", PATH_DESCENDANT, 2},
  };
  for (const PathCase& c : cases) {
    const ElementPath path = ReadElementPath(c.text);
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(path.kind, c.kind);
    EXPECT_EQ(path.stepStart, c.stepStart);
    // ReadSteps moves the position to the end of the text, so this shows that it is set back to
    // the first step.
    EXPECT_EQ(path.position, c.stepStart);
    // Compares addresses, not units: the path points at the caller's text, which must outlive it.
    EXPECT_EQ(path.text, c.text);
  }
}

TEST(ElementPath, MalformedPathsAreInvalid) {
  // The rows cover a missing step, a bad or unclosed predicate, a stray unit after a step, a
  // second step after "//", and text after an attribute name. In Item[1a] the number ends at 'a',
  // where ']' is required.
  const char16_t* const invalid[] = {
      u"/", u"//", u"///",
      u"Item/", u"Item/Sub/", u"/Item/",
      u"Item[", u"Item[1", u"Item[1a]", u"Item[1 ]", u"Item[a=b]", u"Item[a b]",
      u"Item[@a='x", u"Item[@a=\"x'", u"Item[@a=b", u"Item[@a b]",
      u"Item[1][2]", u"Item]", u"Item x", u"Item=x", u" Item",
      u"//Item/Sub", u"//Item/@a", u"Item/@a/b", u"Item/@a[1]", u"Item/@a=b",
  };
  for (const char16_t* text : invalid) {
    EXPECT_EQ(ReadElementPath(text).kind, PATH_INVALID) << ::testing::PrintToString(text);
  }
}

} // namespace
