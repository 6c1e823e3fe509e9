// The table reader's construction checks and its final check for unread keys.
#include <Tarrow/core/AnyTableReader.h>

namespace Tarrow {

// The table and its exact name are checked at construction, so the wrong value fails before any
// key is read.
AnyTableReader::AnyTableReader(const String& name, const Any& table) : m_any(table) {
    m_any.verifyType(Any::TABLE);
    m_any.verifyName(name);
}

AnyTableReader::AnyTableReader(const Any& table) : m_any(table) {
    m_any.verifyType(Any::TABLE);
}

void AnyTableReader::verifyDone() const {
    // When no fewer reads were recorded than there are entries, the scan is skipped. Otherwise,
    // placeholders are passed over and the first unread key throws at its own position.
    if (m_alreadyRead.size() >= size_t(m_any.size())) {
        return;
    }
    for (const auto& node : m_any.table()) {
        if (!m_any.containsKey(node.key)) {
            continue;
        }
        if (!m_alreadyRead.contains(node.key)) {
            node.value.verify(false, "Unread Any table key \"" + node.key + "\"");
        }
    }
}

} // namespace Tarrow
