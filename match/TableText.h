// The delimited text format of the configuration tables: splitting, field conversions and the record walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// Helpers shared by every configuration table (see TableBase.h). The format: records separated by
/// "%-%", fields by "%^%"; no header, comments, quoting, escaping or trimming; empty pieces are kept,
/// so a separator at the very end of a text yields a last, empty record.
class TableText {
public:
    static constexpr std::string_view kRecordSeparator = "%-%";
    static constexpr std::string_view kFieldSeparator = "%^%";

    /// Splits `text` at every `separator`, keeping empty pieces ("" gives one empty piece). The views
    /// point into `text`. An empty separator gives `text` whole.
    static std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

    /// Integer field: optional surrounding white space, optional sign, decimal digits; 0 when it does not
    /// parse or does not fit in 32 bits.
    static std::int32_t ToInt32(std::string_view field);
    /// Decimal number with '.' as separator and an optional exponent, optional surrounding white space and
    /// sign; 0 when it does not parse, is out of range or is not finite.
    static float ToFloat(std::string_view field);
    /// "True" / "False" in any letter case with optional surrounding white space; anything else false.
    static bool ToBool(std::string_view field);
    /// Strict integer of a comma list item ("2" of "2,5"): like ToInt32 but reports failure.
    static bool TryInt32(std::string_view field, std::int32_t& out);

    /// The key text of one lookup key: text as is, integers in decimal, floats in shortest round-trip
    /// form, bools as "True"/"False".
    template <typename K>
    static std::string KeyText(const K& key) {
        using D = std::decay_t<K>;
        if constexpr (std::is_same_v<D, bool>) {
            return key ? "True" : "False";
        } else if constexpr (std::is_same_v<D, char>) {
            return std::string(1, key);
        } else if constexpr (std::is_integral_v<D>) {
            return std::to_string(key);
        } else if constexpr (std::is_floating_point_v<D>) {
            return FloatText(static_cast<double>(key));
        } else {
            return std::string(std::string_view(key));
        }
    }

    /// A key or field shown in a log line: control characters escaped, long texts cut at 60 characters.
    static std::string Printable(std::string_view text);

    /// One record handed to a table's builder: its index in the text and its fields.
    struct Record {
        std::size_t index = 0;
        std::vector<std::string_view> fields;
    };
    /// What the builder says about a record.
    enum class Verdict { Added, DuplicateKey };

    /// Walks `text` record by record, handing each one with at least `fieldCount` fields to `add`. Stops at
    /// the first record with too few fields (an empty last record left by a trailing "%-%" is named as
    /// such) or with a key `add` reports as a duplicate, writing one error line naming the table, the
    /// record index and the key; the records before it stay added. Returns true when every record was taken.
    static bool Walk(std::string_view tableName, std::string_view text, std::size_t fieldCount,
                     const std::function<Verdict(const Record&)>& add);

private:
    static std::string FloatText(double value);
};
