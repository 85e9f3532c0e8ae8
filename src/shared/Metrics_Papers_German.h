#pragma once
// Shared module of the calculator: the program-wide strings, the entry checks of
// the worksheet with their messages, number formatting for the user, and the
// elementary probability routines that the single-case test uses directly.
//
// Messages go through platform::Ui() as warning boxes (after the beep where a
// refused key or an over-long entry calls for one).

#include <cstdint>
#include <string>

namespace Metrics_Papers_German {

// ---------------------------------------------------------------------------
// Program-wide strings, set once at start by InitProgramStrings().

inline constexpr const char* kTitle =
    "TAVELKOR_DEUTSCHE.EXE: Punktabschätzung und Konfidezintervall über die Abweichung der "
    "Testergebnisse";
inline constexpr const char* kDataFileName = "tavelkor.txt";

extern std::string ProgramTitle;
extern std::string DataFileName;
void InitProgramStrings();

// ---------------------------------------------------------------------------
// Probability helpers. Every named intermediate is stored as a double; the
// arithmetic between them runs in long double.

double StudentTCdf(std::int32_t df, double t);
std::int32_t IntPowerByProduct(std::int32_t base, std::int32_t exponent);
double NormalDensity(double x);
double TrapezoidStage(std::int32_t stage, double a, double b);
double SimpsonIntegral(double a, double b);
double NormalCdf(double x);
std::string InputEchoLine(const std::string& caption, const std::string& text);

// State of the trapezoid refinement, shared by the stages of one integration.
// Each thread has its own, so that integrations on different threads do not
// meet.
extern thread_local std::int32_t StageCount;
extern thread_local double StageEstimate;

// ---------------------------------------------------------------------------
// Entry validation

// Set by every ReadEntry: true when it refused the text. Each thread has its
// own flag, read right after its own call.
extern thread_local bool EntryError;

// Returns ch when it may be typed into an entry field, otherwise beeps, shows the
// numeric-data warning and returns the null character.
char32_t FilterNumericKey(char32_t ch);

// The key filter for a character that enters an entry field other than by its
// own key (pasted, dropped, committed by an input method): true when it may go
// in, otherwise FilterNumericKey's beep and warning. Backspace, tab and carriage
// return pass the filter as keys that edit or move the focus; within such text
// they would become characters of the field, so they are refused, as every
// other control character is.
bool AdmitsInsertedCharacter(char32_t ch);

// Beeps, shows the length warning and returns the first 6 characters of text.
std::string LimitInputLength(const std::string& text);

// The number of characters (UTF-8 code points) of text, as the length rule of an
// entry field counts them.
std::size_t CharacterCount(const std::string& text);

// Reads the program's number notation; sets EntryError and warns on refusal.
double ReadEntry(const std::string& text, const std::string& caption);
// The warning of ReadEntry for a text that is not in the number notation.
void WarnNotNumeric(const std::string& caption, const std::string& text);

// The warning of a range check: "EINGABE FEHLER", then "(  caption  text  )",
// then the sentence, each on a line of its own.
void WarnEntry(const std::string& caption, const std::string& text, const std::string& sentence);

bool CheckPositiveSD(const std::string& caption, double value);

// The largest sample size the analysis can take: it counts in 32-bit integers,
// n + 1 included. Every size an entry field can hold lies far below.
inline constexpr std::int32_t kLargestSampleSize = 2147483646;

// True for a whole number from 3 to kLargestSampleSize; otherwise shows the
// sample-size warning. Nothing outside that range is converted to an integer.
// `shown`, where given, stands for the value in the message (a caller whose
// values can be far longer than an entry field shortens them).
bool CheckSampleSize(const std::string& caption, double value, const std::string& shown = {});

// The directory of the running program file, without a trailing separator.
std::string ProgramDirectory();
// The directory part of a program file's path, without a trailing separator
// ("" when the path has no directory part, and for a file in the root directory,
// for which directory + "/" + name is again the right path).
std::string DirectoryOfProgramFile(const std::string& programPath);

// ---------------------------------------------------------------------------
// Number formatting for the user: printf-style fixed notation ("%W.Df") with the
// user interface's decimal separator. FormatFixed(0.5, 3, 1) is "0.500".
std::string FormatFixed(double value, int decimals, int minWidth = 1);

} // namespace Metrics_Papers_German
