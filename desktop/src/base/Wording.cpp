#include "base/Wording.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace Tarvelin::Wording {
namespace {

// What a slot of plain text may hold. Every repeat is possessive or bounded, so that a line of
// any length is read in one pass and no search runs out of room.
struct Slot {
    std::u16string_view name;
    std::u16string_view pattern;
};

constexpr Slot kSlots[] = {
    // Parts of a name without ":", ";", ",", quotes or blanks, a few parts joined by one blank; a
    // full stop only inside it, so a sentence can end after it.
    {u"Name", uR"re((?:[^\s:;,'".]++|\.(?=[^\s:;,'".]))++(?: (?:[^\s:;,'".]++|\.(?=[^\s:;,'".]))++){0,4}?)re"},
    // Digits of any script, groups joined by a comma, a full stop, an apostrophe, a blank of any
    // width or the Arabic separators, and the direction marks some locales put around numbers.
    {u"Count", uR"re(\p{Cf}*+\p{Nd}++(?:[,.'\x{2019}\x{066B}\x{066C}\p{Zs}]\p{Nd}++)*+\p{Cf}*+)re"},
    {u"Counted",
     uR"re(\p{Cf}*+\p{Nd}++(?:[,.'\x{2019}\x{066B}\x{066C}\p{Zs}]\p{Nd}++)*+\p{Cf}*+ \p{L}++(?: \p{L}++)?)re"},
    {u"Words", uR"re([\p{L}\p{Nd}(][\p{L}\p{Nd}()/.'\x{2019}-]*+(?: [\p{L}\p{Nd}(][\p{L}\p{Nd}()/.'\x{2019}-]*+){0,8}?)re"},
    {u"Type", uR"re([\p{L}_#@\[][\p{L}\p{Nd}_#@\]]*+(?:\.[\p{L}_#@\[][\p{L}\p{Nd}_#@\]]*+)*+(?:\((?:max|MAX|\p{Nd}++(?:, ?\p{Nd}++)?)\))?)re"},
    {u"Text", uR"re([^\r\n\x{85}\x{2028}\x{2029}]*?)re"},
    {u"TypeName", uR"re([\p{L}_][\p{L}\p{Nd}_]*+(?:::[\p{L}_][\p{L}\p{Nd}_]*+)*+)re"},
};

// A plan's problems on a line of their own, as the scramble service refuses with them.
constexpr Sentence kProblemsLine{u"{Problems}"};
// What a failure says, when it says one of the program's lines.
constexpr Sentence kSaidLine{u"{Said}"};

// A group of sentences that a slot of its name stands for: one of them, or, for a list, one or
// more of the sentences of the group `of` joined by the separator (at most `most`, 0: any number).
struct Group {
    std::u16string_view name;
    std::vector<const Sentence*> members;
    std::u16string_view of = {};
    std::u16string_view separator = {};
    int most = 0;
};

const std::vector<Group>& Groups() {
    static const std::vector<Group> groups{
        {u"Problem",
         {&kBatchSizeTooSmall, &kNotInDatabase, &kNoSuchColumn, &kLockedChosen, &kOnlyNullOrValue, &kGeneratorDoesNotFit,
          &kNoSuchGenerator, &kMaskKeepsNegative, &kMaskNeedsText, &kNoiseNeedsNumbers, &kNoisePercentOutOfRange,
          &kDateShiftDaysTooFew, &kDateShiftNeedsDates, &kNotNullable, &kFixedNeedsValue, &kFixedValueDoesNotConvert,
          &kUniqueFixed, &kUniqueNull, &kByRowNeedsKey}},
        // The service and the tools join a plan's problems with a blank.
        {u"Problems", {}, u"Problem", u" "},
        {u"SkipReason", {&kSkipExternal, &kSkipFileTable, &kSkipMemoryOptimized, &kSkipHistory}},
        {u"LockReason", {&kLockComputed, &kLockGenerated, &kLockRowVersion, &kLockIdentity, &kLockKey, &kLockEncrypted}},
        {u"Note", {&kNoPrimaryKey, &kKeepsHistory}},
        {u"Notes", {}, u"Note", u"; ", 3},
        {u"Done", {&kDone}},
        {u"OutcomeItem", {&kNothing, &kBackedUpFirst, &kOutcomeNote, &kMoreNotes}},
        {u"OutcomeTail", {}, u"OutcomeItem", u"", 6},
        {u"Summary", {&kNothingTicked, &kPlanCounts, &kPlanCountsLeftOut}},
        {u"RowsNow", {&kRowsNow, &kRowsNowUnknown}},
        {u"TickState", {&kTickedNotPlanned, &kTickedNothingChanges, &kTickedChanges, &kNotTickedPersonal, &kNotTicked}},
        {u"TableTail", {&kNothing, &kLeftOut, &kTableNotes}},
        {u"TableLine", {&kTableLine}},
        {u"StopsTail", {&kNothing, &kStopsTail}},
        {u"SkipTail", {&kNothing, &kSkipTail}},
        // The lines, each whole; the most frequent first, as every line that names a secret word
        // before ":" is tried.
        {u"Said",
         {&kTableLine, &kPreviewColumn, &kRowsRead, &kStops, &kTicked, &kPreviewedEmpty, &kPreviewed,
          &kNotPreviewedNothingChanges, &kScrambled, &kNotScrambled, &kProblemsLine}},
        {u"Failure", {&kFailure}},
        {u"Line", {&kSaidLine, &kFailed, &kFailure, &kInnerFailure}},
    };
    return groups;
}

QString FromView(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

const Group* FindGroup(std::u16string_view name) {
    for (const Group& g : Groups())
        if (g.name == name) return &g;
    return nullptr;
}

// A group's name as the pattern defines it, to be called by name wherever a slot stands for it.
QString GroupName(std::u16string_view name) { return QStringLiteral("W_") + FromView(name); }

// Walks a sentence's template: each run of literal text to `literal`, each slot's name to `slot`.
template <typename Literal, typename SlotName>
void WalkTemplate(std::u16string_view text, Literal literal, SlotName slot) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'{', i);
        const std::size_t close = open == std::u16string_view::npos ? open : text.find(u'}', open);
        if (close == std::u16string_view::npos) {
            literal(text.substr(i));
            return;
        }
        literal(text.substr(i, open - i));
        slot(text.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

// The sentence's literal text escaped and each slot replaced by its pattern or a call of its group.
QString SentencePattern(const Sentence& sentence) {
    QString out;
    WalkTemplate(
        sentence.Template, [&](std::u16string_view literal) { out += QRegularExpression::escape(FromView(literal)); },
        [&](std::u16string_view name) {
            for (const Slot& slot : kSlots) {
                if (slot.name != name) continue;
                out += QStringLiteral("(?:") + FromView(slot.pattern) + u')';
                return;
            }
            Q_ASSERT_X(FindGroup(name), "Wording", "a slot names no group");
            out += QStringLiteral("(?&") + GroupName(name) + u')';
        });
    return out;
}

// One of the group's sentences, or, for a list, its sentences joined by the separator.
QString GroupPattern(const Group& group) {
    if (!group.of.empty()) {
        Q_ASSERT_X(FindGroup(group.of), "Wording", "a list names no group");
        const QString one = QStringLiteral("(?&") + GroupName(group.of) + u')';
        const QString bound = group.most > 0 ? QStringLiteral("{0,%1}").arg(group.most - 1) : QStringLiteral("*");
        return one + QStringLiteral("(?:") + QRegularExpression::escape(FromView(group.separator)) + one + u')' + bound;
    }
    QStringList alternatives;
    for (const Sentence* member : group.members) alternatives << SentencePattern(*member);
    return QStringLiteral("(?:") + alternatives.join(u'|') + u')';
}

}  // namespace

QString Fill(const Sentence& sentence, std::initializer_list<QString> values) {
    const QString* next = values.begin();
    QString out;
    WalkTemplate(
        sentence.Template, [&](std::u16string_view literal) { out += FromView(literal); },
        [&](std::u16string_view) {
            if (next != values.end()) out += *next++;
        });
    return out;
}

const QString& LinePattern() {
    // Each group is written once and called by name, so the pattern stays small however often a
    // group is used.
    static const QString pattern = [] {
        QString out = QStringLiteral("(?(DEFINE)");
        for (const Group& group : Groups()) out += QStringLiteral("(?<") + GroupName(group.name) + u'>' + GroupPattern(group) + u')';
        return out + QStringLiteral(R"re()(?&W_Line)(?=[\r\n\x{85}\x{2028}\x{2029}]|\z))re");
    }();
    return pattern;
}

}  // namespace Tarvelin::Wording
