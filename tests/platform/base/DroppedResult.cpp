// Compiled by the tests only: each DROP_* variant drops a result unread, which must not
// compile under -Werror=unused-result; without one, every result is read and it compiles.
#include "platform/base/Result.h"

base::Status Save() {
    return base::Status::Fail("no room");
}
base::Result<int> Count() {
    return 3;
}
base::Result<int, char> Parse() {
    return base::Result<int, char>::Fail('x', "bad");
}

int main() {
#if defined(DROP_STATUS)
    Save();
#elif defined(DROP_VALUE)
    Count();
#elif defined(DROP_KINDED)
    Parse();
#else
    const bool read = Save().Ok() && Count().Ok() && Parse().Ok();
    return read ? 1 : 0;
#endif
}
