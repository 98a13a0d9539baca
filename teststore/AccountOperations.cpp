#include "Store.h"

namespace teststore {

void addAccountOperations(OperationTable& table)
{
    // "me": who the token belongs to.
    table["me"] = {false, [](Request& r) {
                       const auto rows =
                           r.db.query("SELECT id, email FROM accounts WHERE id = ?", {*r.account});
                       if (rows.empty())
                           throw Refusal{401, "Please sign in again."};
                       return Answer::ok({{"id", Database::text(rows[0][0])}, {"email", Database::text(rows[0][1])}});
                   }};
}

} // namespace teststore
