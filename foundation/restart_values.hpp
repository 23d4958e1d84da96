// Restart files read back: the words of the refusal of one that no run of this program can have
// written (a value beyond what any state holds, not a number, or a file shorter or longer than its
// header asks for), shared by the readers of every kind of restart file.  A file damaged on disk
// (a flipped bit, a copy cut short) is refused naming the file, the variable, the cell and the
// value, rather than carried into the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace restart_values {

/// The shortest text that reads back as v ("-4.7e+19", "nan").
std::string text(double v);

/// Why v is no value of a state whose values lie within [lo, hi] (in unit; a bound may be
/// infinite): "" when it lies there, else "not a finite number", "below 0 kg/m2" or "beyond -100
/// to 1000 degrees C".
std::string outside(double v, double lo, double hi, std::string_view unit);

/// "<kind> <file> is damaged: <what> is <value><unit>, <why>", with the unit of outside().
std::string damaged(std::string_view kind, std::string_view file, std::string_view what, double v,
                    std::string_view unit, std::string_view why);

/// "<kind> <file> is cut short: it holds <have> bytes, where its header (<header>) asks for <want>"
/// (or "holds <have> bytes, more than the <want> its header (...) asks for").
std::string wrong_size(std::string_view kind, std::string_view file, uint64_t have, uint64_t want,
                       std::string_view header);

/// "<kind> <file> is cut short: it holds <have> bytes, where its <what> ask for at least <need>":
/// a file whose length its header alone does not give.
std::string cut_short(std::string_view kind, std::string_view file, uint64_t have, uint64_t need,
                      std::string_view what);

}  // namespace restart_values
