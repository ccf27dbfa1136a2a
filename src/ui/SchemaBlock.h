#pragma once

#include "schema/SchemaReview.h"
#include "ui/Layouts.h"

#include <optional>

class QVBoxLayout;

namespace larkspire {

// The page's structured data as the schema check saved it: what was detected, which types, and its findings.
class SchemaBlock : public viewkit::TitledBlock
{
    Q_OBJECT
public:
    explicit SchemaBlock(QWidget* parent);

    // Rebuilds only when the review's content differs.
    void showReview(const std::optional<SchemaReview>& review);
    // Another page: built afresh.
    void resetShown() { m_shown.reset(); }

    // The same content, or both absent (a review's findings get new identities whenever it is read).
    static bool sameReview(const std::optional<SchemaReview>& a, const std::optional<SchemaReview>& b);

private:
    QVBoxLayout* m_result = nullptr;
    // Empty until first built for this page.
    std::optional<std::optional<SchemaReview>> m_shown;
};

} // namespace larkspire
