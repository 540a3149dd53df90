// Every control that has an identifier in the dialog descriptions carries it
// as its object name, "id" followed by the number; tests find controls by it.
#pragma once

#include <QString>

namespace vemlo {

inline QString ControlId(int id) {
    return QStringLiteral("id%1").arg(id);
}

} // namespace vemlo
