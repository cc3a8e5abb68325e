/*
 * Gives screen readers their own view of a marked combo box's list, in which separator rows have
 * the separator role, no name and the invisible state. Qt asks the factory listAccessible for an
 * object's interface, and it answers only for a view inside a marked box. That ListAccessible
 * makes a RowAccessible for a row when it is first asked for and keeps its id for later calls.
 * Rows read the model afresh on each call, so changed texts need no update here.
 */
#include "listaccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace quorvane {

namespace {

// The property set on the combo box; the factory looks for it on the box, not on the view.
const char *const kMarker = "quorvaneHidesSeparators";

bool isSeparatorRow(const QModelIndex &index) { return index.data(kSeparatorRole).toBool(); }

// The combo box whose popup holds the view, if any.
QComboBox *owningComboBox(const QAbstractItemView *view)
{
    for (QObject *up = view->parent(); up; up = up->parent()) {
        if (auto *box = qobject_cast<QComboBox *>(up)) return box;
    }
    return nullptr;
}

// One row of the list. Its index among the list's children is its row, as the view's focus events
// count.
class RowAccessible : public QAccessibleInterface
{
public:
    RowAccessible(QAbstractItemView *view, int row) : m_view(view), m_row(row) {}

    int row() const { return m_row; }

    // A reader may hold a row after the view is gone or the model has shrunk, so the other methods
    // test this before they touch the model.
    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    // A row is no QObject, which is why the list has to register it and find it again by id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name || isSeparatorRow(index())) return {};
        const QString spoken = index().data(Qt::AccessibleTextRole).toString();
        // The model's accessible text wins; without one, the text on display is read.
        return spoken.isEmpty() ? index().data(Qt::DisplayRole).toString() : spoken;
    }

    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRect local = m_view->visualRect(index());
        // visualRect counts from the viewport, while readers want screen coordinates: only the
        // corner is mapped, the size stays.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        return isValid() && isSeparatorRow(index()) ? QAccessible::Separator : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) return st;
        const QModelIndex at = index();
        if (isSeparatorRow(at)) {
            st.invisible = true;
            // Returns before the flags below, so a separator is never reported as selectable,
            // focusable or selected.
            return st;
        }
        if (!(at.flags() & Qt::ItemIsEnabled)) st.disabled = true;
        if (at.flags() & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
        }
        if (m_view->selectionModel() && m_view->selectionModel()->isSelected(at)) st.selected = true;
        if (m_view->currentIndex() == at && m_view->hasFocus()) st.focused = true;
        // A row scrolled out of the viewport counts as invisible too.
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(at))) st.invisible = true;
        return st;
    }

private:
    // Call only after isValid(), as the view and its model are used untested.
    QModelIndex index() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

// The list of a marked combo box: its rows as children, separators among them with that role.
class ListAccessible : public QAccessibleWidget
{
public:
    explicit ListAccessible(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ListAccessible() override
    {
        // Registered interfaces belong to Qt's accessibility cache and would outlive the list if
        // they were not deleted by id.
        for (const QAccessible::Id id : std::as_const(m_rows)) QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    // The popup's own frame is no stop for a reader: the list belongs to its box.
    QAccessibleInterface *parent() const override
    {
        if (QComboBox *box = owningComboBox(view())) return QAccessible::queryAccessibleInterface(box);
        return QAccessibleWidget::parent();
    }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }

    QAccessibleInterface *child(int index) const override
    {
        // Also keeps rows that the model has since lost from being handed out, though their ids
        // stay in m_rows.
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto known = m_rows.constFind(index); known != m_rows.cend())
            return QAccessible::accessibleInterface(*known);
        auto *row = new RowAccessible(view(), index);
        // Registering hands the row to Qt's cache; keeping the id means the same row gives the
        // same interface each time.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        // A row of another list must give -1, so the row's parent has to stand for this very view.
        return row && row->parent() && row->parent()->object() == view() ? row->row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() && view()->hasFocus() ? child(current.row()) : nullptr;
    }

private:
    // Row number to interface id; mutable because child() is const yet fills it.
    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface *listAccessible(const QString &, QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    const QComboBox *box = view ? owningComboBox(view) : nullptr;
    // Null leaves the object to the other factories and Qt's own interfaces, so unmarked boxes and
    // other widgets stay as they are.
    return box && box->property(kMarker).toBool() ? new ListAccessible(view) : nullptr;
}

} // namespace

// Mark the box before its list is first asked for an interface: Qt caches the one it gets, and a
// later mark would not replace it.
void hideSeparatorsFromScreenReaders(QComboBox *box)
{
    // A static's initialiser runs once, so the factory is installed with the first marked box and
    // not again.
    static const bool installed = [] {
        QAccessible::installFactory(listAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    box->setProperty(kMarker, true);
}

} // namespace quorvane
