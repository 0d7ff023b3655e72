// The node scanner: a small state machine over the units of the text, driven
// by the character classes. It reads every unit once and allocates nothing
// apart from the diagnostics it records.
#include "xml/Scanner.h"

#include "xml/ParseReport.h"

namespace {

// What ends the markup being scanned. Multi-unit terminators are tested only
// when their '>' arrives.
enum class Terminator { None, GreaterThan, LessThan, QuestionGreater, DashDashGreater, BracketBracketGreater };

// Where the scanner stands while no terminator is pending.
enum class Phase { FirstUnit, WhiteSpaceRun, AfterLess, AfterBang, AfterBangDash, AfterBangBracket, DoctypeBody };

// Attribute state of start tags and skip mode; its quoted states also serve
// the markup declarations inside a document type body.
enum class AttributeState { Plain, AfterEquals, DoubleQuoted, SingleQuoted, Unquoted };

AttributeState NextAttributeState(AttributeState state, char16_t unit) {
  switch (state) {
    case AttributeState::Plain:
      return unit == u'=' ? AttributeState::AfterEquals : AttributeState::Plain;
    case AttributeState::AfterEquals:
      if (unit == u'"') return AttributeState::DoubleQuoted;
      if (unit == u'\'') return AttributeState::SingleQuoted;
      if (HasClass(unit, CC_SPACE)) return AttributeState::AfterEquals;
      return AttributeState::Unquoted;
    case AttributeState::DoubleQuoted:
      return unit == u'"' ? AttributeState::Plain : AttributeState::DoubleQuoted;
    case AttributeState::SingleQuoted:
      return unit == u'\'' ? AttributeState::Plain : AttributeState::SingleQuoted;
    case AttributeState::Unquoted:
      return HasClass(unit, CC_SPACE) ? AttributeState::Plain : AttributeState::Unquoted;
  }
  return state;
}

// The end of the run of units from `p` that leave `state` unchanged and that
// no earlier rule acts on: a '>' outside quotes, the end of the text, and in
// skipped markup a '<' all end it. Returns `p` when the unit at p changes the
// state.
int32_t SkipAttributeRun(const char16_t* text, int32_t p, AttributeState state, bool endsBeforeLess) {
  auto ends = [&](char16_t unit) { return unit == 0 || (endsBeforeLess && unit == u'<'); };
  switch (state) {
    case AttributeState::Plain:
      while (!ends(text[p]) && text[p] != u'=' && text[p] != u'>') ++p;
      break;
    case AttributeState::DoubleQuoted:
      while (!ends(text[p]) && text[p] != u'"') ++p;
      break;
    case AttributeState::SingleQuoted:
      while (!ends(text[p]) && text[p] != u'\'') ++p;
      break;
    case AttributeState::Unquoted:
      while (!ends(text[p]) && text[p] != u'>' && !HasClass(text[p], CC_SPACE)) ++p;
      break;
    case AttributeState::AfterEquals:
      break;
  }
  return p;
}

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
    case START_TAG: return u"start_tag";
    case END_TAG: return u"end_tag";
    case CDATA_SECTION: return u"cdata_section";
    case PROCESSING_INSTRUCTION: return u"processing_instruction";
    case COMMENT: return u"comment";
    case DOCUMENT_TYPE: return u"document_type";
    default: return u"tag";
  }
}

} // namespace

int32_t ScanNode(ScanCursor& cursor, ScanToken& token) {
  const char16_t* const text = cursor.text;
  token.start = cursor.pos;
  token.tokenFlags = 0;

  int32_t kind = SCAN_MALFORMED; // not known yet
  Terminator terminator = Terminator::None;
  Phase phase = Phase::FirstUnit;
  AttributeState attributes = AttributeState::Plain;
  bool namePending = false;
  int32_t nameStart = 0;
  bool inDoctypeBody = false;
  char16_t before1 = 0; // the unit read before the current one
  char16_t before2 = 0; // and the one before that

  auto finish = [&]() {
    token.kind = kind;
    token.length = cursor.pos - token.start;
    return kind;
  };
  // A syntax error: the offending unit is consumed and the rest of the markup
  // skipped up to the next '>' outside quotes, before the next '<', or to the
  // end of the text.
  auto syntaxError = [&](const char16_t* entry) {
    AddReportEntry(token.diagnostics, entry, nullptr, ReportTextAttribute::Type, cursor.pos, -1);
    kind = SCAN_MALFORMED;
    terminator = Terminator::GreaterThan;
  };

  int32_t p = cursor.pos;
  for (;;) {
    if (namePending) {
      // '<', '=', quotes and '?' are name units too.
      while (text[p] != 0 && !HasClass(text[p], CC_TAG_NAME_END)) ++p;
      if (text[p] != 0) {
        cursor.tokenStart = nameStart;
        cursor.tokenEnd = p - 1;
        before1 = 0;
        before2 = 0;
        namePending = false;
      }
    }

    const char16_t unit = text[p];
    if (unit == 0) {
      cursor.pos = p;
      if (cursor.pos == token.start) {
        token.kind = 0;
        token.length = 0;
        return SCAN_END;
      }
      if (kind == TEXT || kind == WHITESPACE) return finish();
      AddReportEntry(token.diagnostics, u"unterminated_tag_syntax", UnterminatedType(kind, inDoctypeBody),
                     ReportTextAttribute::Type, token.start, -1);
      kind = SCAN_MALFORMED;
      return finish();
    }

    if (terminator != Terminator::None) {
      if (unit == u'>' && attributes != AttributeState::DoubleQuoted && attributes != AttributeState::SingleQuoted) {
        cursor.pos = p + 1;
        bool found = true;
        if (terminator == Terminator::GreaterThan || terminator == Terminator::LessThan) {
          // In <a href=x/> the '/' belongs to the unquoted value.
          if (kind == START_TAG && before1 == u'/' &&
              !(attributes == AttributeState::Unquoted && !HasClass(before2, CC_BEFORE_SLASH)))
            token.tokenFlags |= TOKEN_EMPTY_ELEMENT;
        } else {
          found = CompletesTerminator(text, p, terminator);
        }
        if (attributes == AttributeState::Unquoted) attributes = AttributeState::Plain;
        ++p;
        if (found) {
          if (!inDoctypeBody) return finish();
          terminator = Terminator::None;
          phase = Phase::DoctypeBody;
        }
        continue;
      }
      // Text and skipped markup end before the next '<', even inside quotes.
      if (unit == u'<' && (kind == TEXT || kind == SCAN_MALFORMED)) {
        cursor.pos = p;
        return finish();
      }
      if (kind == START_TAG || kind == SCAN_MALFORMED) {
        // A run of units that leaves the attribute state as it is goes at
        // once; the remembered units are then the run's last two.
        const int32_t runStart = p;
        p = SkipAttributeRun(text, p, attributes, kind == SCAN_MALFORMED);
        if (p > runStart) {
          before2 = p - runStart >= 2 ? text[p - 2] : before1;
          before1 = text[p - 1];
          continue;
        }
        attributes = NextAttributeState(attributes, unit);
        before2 = before1;
        before1 = unit;
        ++p;
        continue;
      }
      if (kind == DOCUMENT_TYPE) {
        attributes = NextDeclarationState(attributes, unit);
        ++p;
        continue;
      }
      // Any other kind: only '>', and '<' for text, can end the node.
      ++p;
      while (text[p] != 0 && text[p] != u'>' && !(text[p] == u'<' && kind == TEXT)) ++p;
      continue;
    }

    switch (phase) {
      case Phase::FirstUnit:
        if (unit == u'<') {
          phase = Phase::AfterLess;
        } else if (HasClass(unit, CC_SPACE)) {
          kind = WHITESPACE;
          phase = Phase::WhiteSpaceRun;
        } else {
          kind = TEXT;
          terminator = Terminator::LessThan;
        }
        break;
      case Phase::WhiteSpaceRun:
        if (unit == u'<') {
          cursor.pos = p;
          return finish();
        }
        if (!HasClass(unit, CC_SPACE)) {
          kind = TEXT;
          terminator = Terminator::LessThan;
        }
        break;
      case Phase::AfterLess:
        if (HasClass(unit, CC_NAME_START)) {
          kind = START_TAG;
          namePending = true;
          nameStart = p;
          terminator = Terminator::GreaterThan;
        } else if (unit == u'/') {
          kind = END_TAG;
          namePending = true;
          nameStart = p + 1;
          terminator = Terminator::GreaterThan;
        } else if (unit == u'?') {
          kind = PROCESSING_INSTRUCTION;
          namePending = true;
          nameStart = p + 1;
          terminator = Terminator::QuestionGreater;
        } else if (unit == u'!') {
          phase = Phase::AfterBang;
        } else {
          syntaxError(u"first_tag_syntax");
        }
        break;
      case Phase::AfterBang:
        if (unit == u'-') {
          phase = Phase::AfterBangDash;
        } else if (inDoctypeBody) {
          if (HasClass(unit, CC_DECLARATION_LETTER)) {
            kind = DOCUMENT_TYPE;
            terminator = Terminator::GreaterThan;
          } else {
            syntaxError(u"doctype_tag_syntax");
          }
        } else if (unit == u'[') {
          phase = Phase::AfterBangBracket;
        } else if (unit == u'D') {
          // The rest of the keyword is not read: <!Dx> is a document type declaration.
          inDoctypeBody = true;
          phase = Phase::DoctypeBody;
        } else {
          syntaxError(u"exclamation_tag_syntax");
        }
        break;
      case Phase::AfterBangDash:
        if (unit == u'-') {
          kind = COMMENT;
          terminator = Terminator::DashDashGreater;
        } else {
          syntaxError(u"comment_tag_syntax");
        }
        break;
      case Phase::AfterBangBracket:
        if (unit == u'C') {
          kind = CDATA_SECTION;
          terminator = Terminator::BracketBracketGreater;
        } else {
          syntaxError(u"cdata_section_syntax");
        }
        break;
      case Phase::DoctypeBody:
        if (unit == u'<') {
          phase = Phase::AfterLess;
        } else if (unit == u'>') {
          kind = DOCUMENT_TYPE;
          cursor.pos = p + 1;
          return finish();
        }
        break;
    }
    ++p;
  }
}
