// The catalogue reader over GNU libgettextpo, where the library is there (Linux).
#include "pofile.h"

#include <QFile>

#include <csetjmp>
#include <gettext-po.h>

namespace translation {
namespace {

// libgettextpo reports through callbacks and expects a fatal handler never to return.
thread_local std::jmp_buf *t_fatalJump = nullptr;
// Remembers errors after which po_file_read may still return a file; readPo clears it before each
// read and refuses the file when it is set.
thread_local bool t_hadError = false;

void onError(int severity, po_message_t, const char *, size_t, size_t, int, const char *)
{
    if (severity == PO_SEVERITY_WARNING) return;
    t_hadError = true;
    if (severity == PO_SEVERITY_FATAL_ERROR && t_fatalJump) std::longjmp(*t_fatalJump, 1);
}

// A report about two messages is judged by its severity alone, so the other arguments need not be
// passed on.
void onError2(int severity, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t, const char *,
              size_t, size_t, int, const char *)
{
    onError(severity, nullptr, nullptr, 0, 0, 0, nullptr);
}

const po_xerror_handler kHandler = {onError, onError2};

} // namespace

std::optional<QHash<QString, QString>> readPo(const QString &path)
{
    if (!fitsCatalogueLimits(path)) return std::nullopt;
    const QByteArray fileName = QFile::encodeName(path);
    std::jmp_buf jump;
    t_fatalJump = &jump;
    t_hadError = false;
    po_file_t file = nullptr;
    // setjmp gives 0 on the direct call and 1 when onError jumps back out of po_file_read. The
    // pointer is cleared on both ways out, since jump ends with this call.
    if (setjmp(jump) != 0) {
        t_fatalJump = nullptr;
        return std::nullopt;
    }
    file = po_file_read(fileName.constData(), &kHandler);
    t_fatalJump = nullptr;
    if (!file) return std::nullopt;
    if (t_hadError) {
        po_file_free(file);
        return std::nullopt;
    }
    QHash<QString, QString> translations;
    po_message_iterator_t it = po_message_iterator(file, nullptr);
    while (po_message_t message = po_next_message(it)) {
        if (po_message_is_fuzzy(message) || po_message_is_obsolete(message)) continue;
        const char *msgstr = po_message_msgstr(message);
        // The header entry has an empty msgid, so it is skipped along with untranslated entries.
        if (!msgstr || !*msgstr || !*po_message_msgid(message)) continue;
        // Each reference becomes a key of its own for the same text; the identifier sits where the
        // library expects a source file's name. A null position ends the list.
        for (int i = 0;; ++i) {
            po_filepos_t pos = po_message_filepos(message, i);
            if (!pos) break;
            translations.insert(QString::fromUtf8(po_filepos_file(pos)), QString::fromUtf8(msgstr));
        }
    }
    po_message_iterator_free(it);
    po_file_free(file);
    return translations;
}

} // namespace translation
