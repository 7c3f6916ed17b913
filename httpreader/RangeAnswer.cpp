#include "httpreader/RangeAnswer.h"

std::string RangeAskedHeaders(const RangeAsked& asked) {
    return "Range: bytes=" + std::to_string(asked.First) + "-" + std::to_string(asked.Last) +
           "\r\nIf-Range: " + asked.Validator + "\r\n";
}

RangeAnswer JudgeRangeAnswer(const RangeAsked& asked, int status, const std::string& validator,
                             const std::optional<ContentRange>& range,
                             const std::optional<std::int64_t>& length) {
    if (status == 416) {
        return RangeAnswer::Unsatisfiable;
    }
    if (status == 429 || status == 503) {
        return RangeAnswer::Busy;
    }
    if (status < 200 || status > 299) {
        return RangeAnswer::Failed;
    }
    // A success that names another version is another file, whatever it holds.
    if (!validator.empty() && validator != asked.Validator) {
        return RangeAnswer::Changed;
    }
    const bool exact = range && range->First == asked.First && range->Last == asked.Last &&
                       range->Total == asked.Total &&
                       (!length || *length == asked.Last - asked.First + 1);
    // Only an answer that names the version proves that these bytes are of it.
    return status == 206 && exact && validator == asked.Validator ? RangeAnswer::Fits
                                                                  : RangeAnswer::NotTheRange;
}
