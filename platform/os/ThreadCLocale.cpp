/*
 * Switches the thread's locale and, on the same thread, switches back before freeing the one it
 * made.
 */
#include "platform/os/ThreadCLocale.h"

namespace QUtils {

ThreadCLocale::ThreadCLocale() : cLocale(newlocale(LC_ALL_MASK, "C", locale_t(0))), previous(locale_t(0)) {
    if (cLocale) previous = uselocale(cLocale);
}

ThreadCLocale::~ThreadCLocale() {
    if (!cLocale) return;
    uselocale(previous);
    freelocale(cLocale);
}

}  // namespace QUtils
