// The node scanner: a small state machine over the units of the text, driven
// by the character classes. It reads every unit once and allocates nothing
// apart from the diagnostics it records.
#include "xml/Scanner.h"

#include "platform/Compiler.h"
#include "xml/AttributeMachine.h"
#include "xml/ParseReport.h"
#include "xml/ScannerSteps.h"
#include "xml/UnitSearch.h"
#include "xml/accel/CharacterDataPass.h"
#include "xml/accel/CommentRuns.h"
#include "xml/accel/ShortBadTag.h"
#include "xml/accel/ShortTags.h"

namespace {

using xml_detail::AttributeState;
using xml_detail::EndTagNameBound;
using xml_detail::FindTagNameEnd;
using xml_detail::Finish;
using xml_detail::FinishShortTag;
using xml_detail::FinishUnterminated;
using xml_detail::PassCharacterData;
using xml_detail::ScanMarkup;
using xml_detail::StartTagNameBound;
using xml_detail::TakeShortBadTag;
using xml_detail::EndsEmptyElement;
using xml_detail::ScanAttributes;
using xml_detail::ScanStartTagAttributes;

// What ends the markup being scanned. Multi-unit terminators are tested only
// when their '>' arrives.
enum class Terminator { None, GreaterThan, QuestionGreater, DashDashGreater, BracketBracketGreater };

// Where the scanner stands while no terminator is pending.
enum class Phase { AfterLess, AfterBang, AfterBangDash, AfterBangBracket, DoctypeBody };

// Quotes of a markup declaration: each kind opens or closes its own value
// unless the other kind is open.
AttributeState NextDeclarationState(AttributeState state, char16_t unit) {
  if (unit == u'"' && state != AttributeState::SingleQuoted)
    return state == AttributeState::DoubleQuoted ? AttributeState::Plain : AttributeState::DoubleQuoted;
  if (unit == u'\'' && state != AttributeState::DoubleQuoted)
    return state == AttributeState::SingleQuoted ? AttributeState::Plain : AttributeState::SingleQuoted;
  return state;
}

// Whether the '>' at `p` completes a multi-unit terminator. The units compared
// may belong to the opening (so <!--> is a whole comment), but none is compared
// while p is not past the terminator's length.
bool CompletesTerminator(const char16_t* text, int32_t p, Terminator terminator) {
  switch (terminator) {
    case Terminator::QuestionGreater:
      return p > 2 && text[p - 1] == u'?';
    case Terminator::DashDashGreater:
      return p > 3 && text[p - 2] == u'-' && text[p - 1] == u'-';
    case Terminator::BracketBracketGreater:
      return p > 3 && text[p - 2] == u']' && text[p - 1] == u']';
    default:
      return true;
  }
}

// The "type" of an unterminated markup node.
const char16_t* UnterminatedType(int32_t kind, bool inDoctypeBody) {
  if (inDoctypeBody) return u"document_type";
  switch (kind) {
    case NodeKind::START_TAG: return u"start_tag";
    case NodeKind::END_TAG: return u"end_tag";
    case NodeKind::CDATA_SECTION: return u"cdata_section";
    case NodeKind::PROCESSING_INSTRUCTION: return u"processing_instruction";
    case NodeKind::COMMENT: return u"comment";
    case NodeKind::DOCUMENT_TYPE: return u"document_type";
    default: return u"tag";
  }
}

// Character data from the unit at `p`, which is neither '<' nor the end of the
// text. A run of white space ends before '<' or at the end of the text; any
// other unit makes it text, which ends before the next '<', through the next
// '>' or at the end of the text. The unit that makes it text is consumed
// first, so it never ends the text itself.
QV_NOINLINE int32_t ScanCharacterData(ScanCursor& cursor, ScanToken& token, int32_t p) {
  const char16_t* const text = cursor.text;
  if (IsSpace(text[p])) {
    do ++p;
    while (IsSpace(text[p]));
    if (text[p] == u'<' || text[p] == 0) {
      cursor.pos = p;
      return Finish(cursor, token, NodeKind::WHITESPACE);
    }
  }
  p = FindUnit<u'<', u'>'>(text, p + 1);
  cursor.pos = text[p] == u'>' ? p + 1 : p;
  return Finish(cursor, token, NodeKind::TEXT);
}

// The rest of a start tag whose name ends at `nameEnd` with a unit other than
// '>': its attributes, or the end of the text.
QV_NOINLINE int32_t ScanStartTagAttributesAndEnd(ScanCursor& cursor, ScanToken& token, int32_t nameStart,
                                                 int32_t nameEnd) {
  const char16_t* const text = cursor.text;
  if (text[nameEnd] == 0) return FinishUnterminated(cursor, token, nameEnd, u"start_tag");
  cursor.tokenStart = nameStart;
  cursor.tokenEnd = nameEnd - 1;
  AttributeState state = AttributeState::Plain;
  const int32_t end = ScanStartTagAttributes(text, nameStart, nameEnd, state);
  if (text[end] == 0) return FinishUnterminated(cursor, token, end, u"start_tag");
  if (EndsEmptyElement(text, end, nameEnd, state)) token.tokenFlags |= TOKEN_EMPTY_ELEMENT;
  cursor.pos = end + 1;
  return Finish(cursor, token, NodeKind::START_TAG);
}

// A start tag whose '<' is at `p` and whose name begins at p + 1, with no
// tag-name end unit from p + 2 up to `searchFrom`. A tag without attributes
// is finished here, without the frame the attribute walk needs.
QV_NOINLINE int32_t ScanStartTag(ScanCursor& cursor, ScanToken& token, int32_t p, int32_t searchFrom) {
  const char16_t* const text = cursor.text;
  const int32_t nameStart = p + 1;
  const int32_t nameEnd = FindTagNameEnd(text, searchFrom);
  if (text[nameEnd] != u'>') return ScanStartTagAttributesAndEnd(cursor, token, nameStart, nameEnd);
  cursor.tokenStart = nameStart;
  cursor.tokenEnd = nameEnd - 1;
  cursor.pos = nameEnd + 1;
  return Finish(cursor, token, NodeKind::START_TAG);
}

// An end tag whose "</" is at `p`, with no tag-name end unit from p + 2 up
// to `searchFrom`. What follows its name up to the first '>' is not read.
QV_NOINLINE int32_t ScanEndTag(ScanCursor& cursor, ScanToken& token, int32_t p, int32_t searchFrom) {
  const char16_t* const text = cursor.text;
  const int32_t nameStart = p + 2;
  const int32_t nameEnd = FindTagNameEnd(text, searchFrom);
  if (text[nameEnd] == 0) return FinishUnterminated(cursor, token, nameEnd, u"end_tag");
  cursor.tokenStart = nameStart;
  cursor.tokenEnd = nameEnd - 1;

  const int32_t end = FindUnit<u'>'>(text, nameEnd);
  if (text[end] == 0) return FinishUnterminated(cursor, token, end, u"end_tag");
  cursor.pos = end + 1;
  return Finish(cursor, token, NodeKind::END_TAG);
}

// A '<' at `p` followed by a unit that cannot begin any markup: the unit is
// consumed and the rest skipped up to the next '>' outside quotes, before the
// next '<', or to the end of the text.
QV_NOINLINE int32_t ScanBadTag(ScanCursor& cursor, ScanToken& token, int32_t p) {
  const char16_t* const text = cursor.text;
  // A full list takes no entry: checked here, since runs of bad tags are cheap
  // to write and each would otherwise pay for the call.
  if (!ReportIsFull(token.diagnostics))
    AddReportEntry(token.diagnostics, u"first_tag_syntax", nullptr, ReportTextAttribute::Type, p, -1);
  AttributeState state = AttributeState::Plain;
  const char16_t after = text[p + 2];
  const int32_t end = after == u'<' || after == u'>' ? p + 2 : ScanAttributes<true>(text, p + 2, state);
  if (text[end] == 0) return FinishUnterminated(cursor, token, end, u"tag");
  cursor.pos = text[end] == u'>' ? end + 1 : end;
  return Finish(cursor, token, SCAN_MALFORMED);
}

// The state of ScanMarkup over one node, and its two kinds of step: a unit
// inside markup whose terminator is pending, and a unit read by phase while
// none is. The steps are inlined into ScanMarkup's loop.
struct MarkupScan {
  ScanCursor& cursor;
  ScanToken& token;
  const char16_t* text;
  int32_t kind = SCAN_MALFORMED; // not known yet
  Terminator terminator = Terminator::None;
  Phase phase = Phase::AfterLess; // the '<' at cursor.pos is taken
  AttributeState attributes = AttributeState::Plain;
  bool namePending = false;
  int32_t nameStart = 0;
  int32_t nameEnd = 0; // where the last tag name ended; the attribute machine sees the units from here
  bool inDoctypeBody = false;

  // A syntax error: the offending unit is consumed and the rest of the markup
  // skipped up to the next '>' outside quotes, before the next '<', or to the
  // end of the text.
  void SyntaxError(const char16_t* entry) {
    AddReportEntry(token.diagnostics, entry, nullptr, ReportTextAttribute::Type, cursor.pos, -1);
    kind = SCAN_MALFORMED;
    terminator = Terminator::GreaterThan;
  }
  void BeginName(int32_t kindOfName, int32_t start, Terminator ending) {
    kind = kindOfName;
    namePending = true;
    nameStart = start;
    terminator = ending;
  }

  // The unit at p, with a terminator pending. Moves p on; returns the kind
  // the node finishes with, or NO_KIND_YET when the scan goes on.
  QV_ALWAYS_INLINE int32_t InsideMarkup(int32_t& p, char16_t unit);
  // The unit at p, with no terminator pending: one rule of the current phase.
  QV_ALWAYS_INLINE int32_t ByPhase(int32_t p, char16_t unit);
};

// What a step of MarkupScan gives when the scan goes on: no kind, no
// SCAN_MALFORMED and no SCAN_END.
constexpr int32_t NO_KIND_YET = -100;

int32_t MarkupScan::InsideMarkup(int32_t& p, char16_t unit) {
  if (unit == u'>' && attributes != AttributeState::DoubleQuoted && attributes != AttributeState::SingleQuoted) {
    cursor.pos = p + 1;
    bool found = true;
    if (terminator == Terminator::GreaterThan) {
      if (kind == NodeKind::START_TAG && EndsEmptyElement(text, p, nameEnd, attributes))
        token.tokenFlags |= TOKEN_EMPTY_ELEMENT;
    } else {
      found = CompletesTerminator(text, p, terminator);
    }
    if (attributes == AttributeState::Unquoted) attributes = AttributeState::Plain;
    ++p;
    if (found) {
      if (!inDoctypeBody) return Finish(cursor, token, kind);
      terminator = Terminator::None;
      phase = Phase::DoctypeBody;
    }
    return NO_KIND_YET;
  }
  // Skipped markup ends before the next '<', even inside quotes.
  if (unit == u'<' && kind == SCAN_MALFORMED) {
    cursor.pos = p;
    return Finish(cursor, token, kind);
  }
  if (kind == NodeKind::START_TAG || kind == SCAN_MALFORMED) {
    p = kind == SCAN_MALFORMED ? ScanAttributes<true>(text, p, attributes) : ScanAttributes<false>(text, p, attributes);
  } else if (kind == NodeKind::DOCUMENT_TYPE) {
    attributes = NextDeclarationState(attributes, unit);
    ++p;
  } else {
    // Any other kind: only '>' can end the node.
    p = FindUnit<u'>'>(text, p + 1);
  }
  return NO_KIND_YET;
}

int32_t MarkupScan::ByPhase(int32_t p, char16_t unit) {
  switch (phase) {
    case Phase::AfterLess:
      if (HasClass(unit, CC_NAME_START)) {
        BeginName(NodeKind::START_TAG, p, Terminator::GreaterThan);
      } else if (unit == u'/') {
        BeginName(NodeKind::END_TAG, p + 1, Terminator::GreaterThan);
      } else if (unit == u'?') {
        BeginName(NodeKind::PROCESSING_INSTRUCTION, p + 1, Terminator::QuestionGreater);
      } else if (unit == u'!') {
        phase = Phase::AfterBang;
      } else {
        SyntaxError(u"first_tag_syntax");
      }
      break;
    case Phase::AfterBang:
      if (unit == u'-') {
        phase = Phase::AfterBangDash;
      } else if (inDoctypeBody) {
        if (HasClass(unit, CC_DECLARATION_LETTER)) {
          kind = NodeKind::DOCUMENT_TYPE;
          terminator = Terminator::GreaterThan;
        } else {
          SyntaxError(u"doctype_tag_syntax");
        }
      } else if (unit == u'[') {
        phase = Phase::AfterBangBracket;
      } else if (unit == u'D') {
        // The rest of the keyword is not read: <!Dx> is a document type declaration.
        inDoctypeBody = true;
        phase = Phase::DoctypeBody;
      } else {
        SyntaxError(u"exclamation_tag_syntax");
      }
      break;
    case Phase::AfterBangDash:
      if (unit == u'-') {
        kind = NodeKind::COMMENT;
        terminator = Terminator::DashDashGreater;
      } else {
        SyntaxError(u"comment_tag_syntax");
      }
      break;
    case Phase::AfterBangBracket:
      if (unit == u'C') {
        kind = NodeKind::CDATA_SECTION;
        terminator = Terminator::BracketBracketGreater;
      } else {
        SyntaxError(u"cdata_section_syntax");
      }
      break;
    case Phase::DoctypeBody:
      if (unit == u'<') {
        phase = Phase::AfterLess;
      } else if (unit == u'>') {
        cursor.pos = p + 1;
        return Finish(cursor, token, NodeKind::DOCUMENT_TYPE);
      }
      break;
  }
  return NO_KIND_YET;
}

} // namespace

// Everything the paths above do not take (declared in ScannerSteps.h):
// comments, CDATA sections, processing instructions, document type
// declarations with the nodes of their bodies, and a '<' that ends the text.
// One unit at a time by the full set of rules, with the attribute machine
// running in whole runs. REQUIRES: the unit at cursor.pos is '<'.
QV_NOINLINE int32_t xml_detail::ScanMarkup(ScanCursor& cursor, ScanToken& token) {
  MarkupScan scan{cursor, token, cursor.text};
  const char16_t* const text = cursor.text;
  for (int32_t p = cursor.pos + 1;;) {
    if (scan.namePending) {
      // '<', '=', quotes and '?' are name units too.
      p = FindTagNameEnd(text, p);
      if (text[p] != 0) {
        cursor.tokenStart = scan.nameStart;
        cursor.tokenEnd = p - 1;
        scan.nameEnd = p;
        scan.namePending = false;
      }
    }
    const char16_t unit = text[p];
    if (unit == 0) return FinishUnterminated(cursor, token, p, UnterminatedType(scan.kind, scan.inDoctypeBody));
    if (scan.terminator != Terminator::None) {
      if (const int32_t kind = scan.InsideMarkup(p, unit); kind != NO_KIND_YET) return kind;
      continue;
    }
    if (const int32_t kind = scan.ByPhase(p, unit); kind != NO_KIND_YET) return kind;
    ++p;
  }
}

namespace {

// ScanNode's body; with PASS_CHARACTER_DATA, ScanMarkupNode's. The node is
// told by its first units in the rules' order: the end of the text, character
// data, and after a '<' a start tag, an end tag, a processing instruction or
// declaration, a '<' that ends the text, and a syntax error.
// Each accelerated path is entered from its hook here (xml/accel/).
template <bool PASS_CHARACTER_DATA>
QV_ALWAYS_INLINE int32_t ScanNodeAt(ScanCursor& cursor, ScanToken& token) {
  const char16_t* const text = cursor.text;
  int32_t p = cursor.pos;
  if (const char16_t unit = text[p]; unit != u'<') {
    // Hook: character data that ScanMarkupNode's caller does not read
    // (accel/CharacterDataPass.h).
    if (PASS_CHARACTER_DATA && unit != 0) cursor.pos = p = PassCharacterData(text, p);
    if (text[p] != u'<') {
      token.start = p;
      token.tokenFlags = 0;
      if (text[p] != 0) return ScanCharacterData(cursor, token, p);
      token.kind = 0;
      token.length = 0;
      return SCAN_END;
    }
  }
  token.start = p;
  token.tokenFlags = 0;
  const char16_t next = text[p + 1];
  if (HasClass(next, CC_NAME_START)) {
    // Hook: "<name>" (accel/ShortTags.h). No unit before `end` ends the
    // name, so '>' there ends the tag, and white space there the name, which
    // the attributes follow.
    const int32_t end = StartTagNameBound(text, p);
    if (text[end] == u'>') return FinishShortTag(cursor, token, p + 1, end, NodeKind::START_TAG);
    if (IsSpace(text[end])) return ScanStartTagAttributesAndEnd(cursor, token, p + 1, end);
    return ScanStartTag(cursor, token, p, end);
  }
  if (next == u'/') {
    // Hook: "</name>" (accel/ShortTags.h).
    const int32_t end = EndTagNameBound(text, p);
    if (text[end] == u'>') return FinishShortTag(cursor, token, p + 2, end, NodeKind::END_TAG);
    return ScanEndTag(cursor, token, p, end);
  }
  // Hook: comments and processing instructions by their terminators, and for
  // ScanMarkupNode runs of them passed at once (accel/CommentRuns.h).
  if (next == u'?' || next == u'!')
    return PASS_CHARACTER_DATA ? PassCommentsAndInstructions(cursor, token) : ScanCommentOrInstruction(cursor, token);
  if (next == 0) return ScanMarkup(cursor, token);
  // Hook: "<<" and "< <" past a full report (accel/ShortBadTag.h).
  if (TakeShortBadTag(cursor, token, p)) return SCAN_MALFORMED;
  return ScanBadTag(cursor, token, p);
}

} // namespace

int32_t ScanNode(ScanCursor& cursor, ScanToken& token) { return ScanNodeAt<false>(cursor, token); }

int32_t ScanMarkupNode(ScanCursor& cursor, ScanToken& token) { return ScanNodeAt<true>(cursor, token); }
