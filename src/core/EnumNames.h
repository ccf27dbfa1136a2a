#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace larkspire {

// One value of an enumeration and its raw name: the text it is shown and stored as.
template <class Enum>
struct EnumName
{
    Enum value;
    std::u16string_view name;
};

// The name table of an enumeration, written once as {value, name} pairs in the order all() lists
// them; every conversion between the values and their names reads it.
template <class Enum, std::size_t N>
struct EnumNames
{
    std::array<EnumName<Enum>, N> entries;

    // Empty for a value the table does not hold.
    QString rawValue(Enum value) const
    {
        for (const EnumName<Enum>& entry : entries) {
            // The names are literals: the string refers to them instead of copying.
            if (entry.value == value)
                return QString::fromRawData(reinterpret_cast<const QChar*>(entry.name.data()),
                                            qsizetype(entry.name.size()));
        }
        return QString();
    }

    // Exact and case-sensitive; nothing for a name the table does not hold.
    std::optional<Enum> fromRaw(QStringView raw) const
    {
        for (const EnumName<Enum>& entry : entries) {
            if (QStringView(entry.name.data(), qsizetype(entry.name.size())) == raw)
                return entry.value;
        }
        return std::nullopt;
    }

    QList<Enum> all() const
    {
        QList<Enum> values;
        values.reserve(qsizetype(N));
        for (const EnumName<Enum>& entry : entries)
            values.append(entry.value);
        return values;
    }
};

// enumNames<Severity>({{Severity::critical, u"Critical"}, ...}): the table's length is counted, and a
// table that gives a value or a name twice (one of the two conversions would lose an entry) does
// not compile.
template <class Enum, std::size_t N>
consteval EnumNames<Enum, N> enumNames(const EnumName<Enum> (&entries)[N])
{
    EnumNames<Enum, N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (entries[i].value == entries[j].value || entries[i].name == entries[j].name)
                throw "a value or a name is given twice";
        }
        table.entries[i] = entries[i];
    }
    return table;
}

} // namespace larkspire
