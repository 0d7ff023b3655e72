// Rules 1 to 11 of the markup scan, in their order; the loop below applies
// the first that fits to each unit.
#include "xml/rules/ScanRules.h"

#include "xml/CharacterClasses.h"
#include "xml/ParseReport.h"

namespace {

// What ends the markup being scanned; "<" is the terminator of text, found by
// a '>' (through it) or, by rule 4, before a '<'.
enum class Terminator { None, Greater, Less, QuestionGreater, DashDashGreater, BracketBracketGreater };

// Where a scan with no pending terminator stands.
enum class Phase { FirstUnit, WhiteSpaceRun, AfterLess, AfterBang, AfterBangDash, AfterBangBracket, DoctypeBody };

// The attribute state machine of start tags and skip mode.
enum class Attribute { Plain, AfterEquals, DoubleQuoted, SingleQuoted, Unquoted };

Attribute NextAttributeState(Attribute state, char16_t u) {
  const bool space = IsSpace(u);
  switch (state) {
    case Attribute::Plain: return u == u'=' ? Attribute::AfterEquals : Attribute::Plain;
    case Attribute::AfterEquals:
      if (u == u'"') return Attribute::DoubleQuoted;
      if (u == u'\'') return Attribute::SingleQuoted;
      return space ? Attribute::AfterEquals : Attribute::Unquoted;
    case Attribute::DoubleQuoted: return u == u'"' ? Attribute::Plain : Attribute::DoubleQuoted;
    case Attribute::SingleQuoted: return u == u'\'' ? Attribute::Plain : Attribute::SingleQuoted;
    case Attribute::Unquoted: return space ? Attribute::Plain : Attribute::Unquoted;
  }
  return state;
}

// Rule 3: whether the '>' at p completes a terminator of several units.
bool CompletesTerminator(const char16_t* text, int32_t p, Terminator terminator) {
  switch (terminator) {
    case Terminator::QuestionGreater: return p > 2 && text[p - 1] == u'?';
    case Terminator::DashDashGreater: return p > 3 && text[p - 2] == u'-' && text[p - 1] == u'-';
    case Terminator::BracketBracketGreater: return p > 3 && text[p - 2] == u']' && text[p - 1] == u']';
    default: return true;
  }
}

// Rule 9: the "type" of markup the text ended inside.
const char16_t* UnterminatedType(int32_t kind, bool inDoctypeBody) {
  if (inDoctypeBody || kind == NodeKind::DOCUMENT_TYPE) return u"document_type";
  switch (kind) {
    case NodeKind::START_TAG: return u"start_tag";
    case NodeKind::END_TAG: return u"end_tag";
    case NodeKind::CDATA_SECTION: return u"cdata_section";
    case NodeKind::PROCESSING_INSTRUCTION: return u"processing_instruction";
    case NodeKind::COMMENT: return u"comment";
    default: return u"tag";
  }
}

// What a rule gives when the scan goes on after the unit: no kind, no
// SCAN_MALFORMED (-1) and no SCAN_END.
constexpr int32_t GOES_ON = -100;

struct Scan {
  ScanCursor& cursor;
  ScanToken& token;
  int32_t kind = SCAN_MALFORMED;
  Terminator terminator = Terminator::None;
  Phase phase = Phase::FirstUnit;
  Attribute attribute = Attribute::Plain;
  bool namePending = false;
  int32_t nameStart = 0;
  bool inDoctypeBody = false;
  char16_t before = 0;       // the unit before the current one (rule 5)
  char16_t beforeBefore = 0; // the one before that

  // Rule 10.
  int32_t Finish() {
    token.kind = kind;
    token.length = cursor.pos - token.start;
    return kind;
  }
  // Rule 11.
  void SyntaxError(const char16_t* entry) {
    AddReportEntry(token.diagnostics, entry, nullptr, ReportTextAttribute::Type, cursor.pos, -1);
    kind = SCAN_MALFORMED;
    terminator = Terminator::Greater;
  }
  // Rule 9.
  int32_t EndOfText(int32_t p) {
    cursor.pos = p;
    if (p == token.start) {
      token.kind = 0;
      token.length = 0;
      return SCAN_END;
    }
    if (kind == NodeKind::TEXT || kind == NodeKind::WHITESPACE) return Finish();
    AddReportEntry(token.diagnostics, u"unterminated_tag_syntax", UnterminatedType(kind, inDoctypeBody),
                   ReportTextAttribute::Type, token.start, -1);
    kind = SCAN_MALFORMED;
    return Finish();
  }
  // Rule 3, for the '>' at p: GOES_ON when the scan goes on after it, else the
  // kind the scan finishes with.
  int32_t ClosingGreater(int32_t p) {
    cursor.pos = p + 1;
    bool found = true;
    if (terminator == Terminator::Greater || terminator == Terminator::Less) {
      if (kind == NodeKind::START_TAG && before == u'/' &&
          !(attribute == Attribute::Unquoted && !HasClass(beforeBefore, CC_BEFORE_SLASH)))
        token.tokenFlags |= TOKEN_EMPTY_ELEMENT;
    } else {
      found = CompletesTerminator(cursor.text, p, terminator);
    }
    if (attribute == Attribute::Unquoted) attribute = Attribute::Plain;
    if (!found) return GOES_ON;
    if (!inDoctypeBody) return Finish();
    terminator = Terminator::None;
    phase = Phase::DoctypeBody;
    return GOES_ON;
  }
  // Rules 6 to 8: the unit u at p with no terminator pending. GOES_ON when the
  // scan goes on after it (u consumed), else the kind it finishes with.
  int32_t ByPhase(int32_t p, char16_t u) {
    switch (phase) {
      case Phase::FirstUnit:
        if (u == u'<') {
          phase = Phase::AfterLess;
        } else if (IsSpace(u)) {
          kind = NodeKind::WHITESPACE;
          phase = Phase::WhiteSpaceRun;
        } else {
          kind = NodeKind::TEXT;
          terminator = Terminator::Less;
        }
        return GOES_ON;
      case Phase::WhiteSpaceRun:
        if (u == u'<') {
          cursor.pos = p;
          return Finish();
        }
        if (!IsSpace(u)) {
          kind = NodeKind::TEXT;
          terminator = Terminator::Less;
        }
        return GOES_ON;
      case Phase::AfterLess: AfterLess(p, u); return GOES_ON;
      case Phase::AfterBang:
        if (u == u'-') {
          phase = Phase::AfterBangDash;
        } else if (inDoctypeBody) {
          if (HasClass(u, CC_DECLARATION_LETTER)) {
            kind = NodeKind::DOCUMENT_TYPE;
            terminator = Terminator::Greater;
          } else {
            SyntaxError(u"doctype_tag_syntax");
          }
        } else if (u == u'[') {
          phase = Phase::AfterBangBracket;
        } else if (u == u'D') {
          inDoctypeBody = true;
          phase = Phase::DoctypeBody;
        } else {
          SyntaxError(u"exclamation_tag_syntax");
        }
        return GOES_ON;
      case Phase::AfterBangDash:
        if (u == u'-') {
          kind = NodeKind::COMMENT;
          terminator = Terminator::DashDashGreater;
        } else {
          SyntaxError(u"comment_tag_syntax");
        }
        return GOES_ON;
      case Phase::AfterBangBracket:
        if (u == u'C') {
          kind = NodeKind::CDATA_SECTION;
          terminator = Terminator::BracketBracketGreater;
        } else {
          SyntaxError(u"cdata_section_syntax");
        }
        return GOES_ON;
      case Phase::DoctypeBody:
        if (u == u'<') {
          phase = Phase::AfterLess;
        } else if (u == u'>') {
          kind = NodeKind::DOCUMENT_TYPE;
          cursor.pos = p + 1;
          return Finish();
        }
        return GOES_ON;
    }
    return GOES_ON;
  }
  void AfterLess(int32_t p, char16_t u) {
    if (HasClass(u, CC_NAME_START)) {
      kind = NodeKind::START_TAG;
      BeginName(p, Terminator::Greater);
    } else if (u == u'/') {
      kind = NodeKind::END_TAG;
      BeginName(p + 1, Terminator::Greater);
    } else if (u == u'?') {
      kind = NodeKind::PROCESSING_INSTRUCTION;
      BeginName(p + 1, Terminator::QuestionGreater);
    } else if (u == u'!') {
      phase = Phase::AfterBang;
    } else {
      SyntaxError(u"first_tag_syntax");
    }
  }
  void BeginName(int32_t start, Terminator ending) {
    namePending = true;
    nameStart = start;
    terminator = ending;
  }
};

} // namespace

int32_t ScanNodeByRules(ScanCursor& cursor, ScanToken& token) {
  token.start = cursor.pos;
  token.tokenFlags = 0;
  Scan scan{cursor, token};
  const char16_t* const text = cursor.text;
  for (int32_t p = cursor.pos;; ++p) {
    const char16_t u = text[p];
    if (u == 0) return scan.EndOfText(p); // rule 1
    if (scan.namePending) {               // rule 2
      if (!HasClass(u, CC_TAG_NAME_END)) continue;
      cursor.tokenStart = scan.nameStart;
      cursor.tokenEnd = p - 1;
      scan.before = scan.beforeBefore = 0;
      scan.namePending = false;
    }
    if (scan.terminator == Terminator::None) { // rules 6 to 8
      if (const int32_t kind = scan.ByPhase(p, u); kind != GOES_ON) return kind;
      continue;
    }
    if (u == u'>' && scan.attribute != Attribute::DoubleQuoted && scan.attribute != Attribute::SingleQuoted) {
      if (const int32_t kind = scan.ClosingGreater(p); kind != GOES_ON) return kind; // rule 3
      continue;
    }
    if (u == u'<' && (scan.kind == NodeKind::TEXT || scan.kind == SCAN_MALFORMED)) { // rule 4
      cursor.pos = p;
      return scan.Finish();
    }
    // Rule 5.
    if (scan.kind == NodeKind::START_TAG || scan.kind == SCAN_MALFORMED) {
      scan.attribute = NextAttributeState(scan.attribute, u);
      scan.beforeBefore = scan.before;
      scan.before = u;
    } else if (scan.kind == NodeKind::DOCUMENT_TYPE) {
      if (u == u'"' && scan.attribute != Attribute::SingleQuoted)
        scan.attribute = scan.attribute == Attribute::DoubleQuoted ? Attribute::Plain : Attribute::DoubleQuoted;
      else if (u == u'\'' && scan.attribute != Attribute::DoubleQuoted)
        scan.attribute = scan.attribute == Attribute::SingleQuoted ? Attribute::Plain : Attribute::SingleQuoted;
    }
  }
}
