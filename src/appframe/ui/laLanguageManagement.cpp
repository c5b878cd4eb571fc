/*
 * Adapts Qt's QObject tree to the translation interface so that translateComponent can read and
 * write a window's texts. A TQtTranslatableComponent wraps one object. Asking a form or frame for
 * its owned components builds child wrappers, once, for every named object below it down to the
 * next form or frame; each points back to its owner and is owned by the parent's wrapper. Text
 * properties map the language file's names onto the matching Qt getter or setter by testing the
 * object's type in a fixed order. A combo box's items are exposed through a small string-list
 * adapter cached per wrapper.
 */
#include "appframe/ui/laLanguageManagement.h"

#include "appframe/ui/suBaseForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace qv {

namespace {

// Passes an explicit length, so embedded zero bytes are kept instead of ending the text.
QString toQ(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string fromQ(const QString& text) {
    return text.toStdString();
}

// Empty names and Qt's inner "qt_" parts are not components; collectOwned still searches through
// them.
bool isComponentName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// A form: a window of the program, also while a tool window is embedded.
// Pop-up menus, drop-down lists and tool tips are windows to Qt but belong
// to the form that shows them.
bool isWindowObject(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget) return false;
    // A TBaseForm counts even when it is not top-level, as when a tool window is embedded in
    // another form.
    if (qobject_cast<const TBaseForm*>(widget)) return true;
    const Qt::WindowType type = widget->windowType();
    // Without the Popup and ToolTip exclusions, menus, drop-down lists and tool tips would become
    // forms of their own, and their named parts would leave the form that shows them.
    return widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip;
}

// The items of a combo box as a translatable string list.
class TComboBoxItems : public ITranslatableStringList {
public:
    // Holds the box without owning it; the wrapper caches this adapter in FItems for its own
    // lifetime.
    explicit TComboBoxItems(QComboBox* box) : FBox(box) {}
    int32_t getCount() const override { return FBox->count(); }
    std::string getLine(int32_t index) const override { return fromQ(FBox->itemText(index)); }
    void setLine(int32_t index, const std::string& text) override { FBox->setItemText(index, toQ(text)); }

private:
    QComboBox* FBox;
};

// The named objects below `object` that the form or frame owns: named ones
// are taken (and searched further unless they are forms or frames
// themselves), unnamed ones are only searched.
void collectOwned(QObject* object, std::vector<QObject*>& out) {
    // Example: form → unnamed container → named label gives the label, and the container is only
    // searched. A named frame child is taken but not searched, because its contents belong to its
    // own wrapper.
    for (QObject* child : object->children()) {
        const bool formOrFrame = TQtTranslatableComponent::isFormOrFrameObject(child);
        if (isComponentName(child->objectName())) {
            out.push_back(child);
            if (!formOrFrame) collectOwned(child, out);
        } else if (!formOrFrame) {
            collectOwned(child, out);
        }
    }
}

} // namespace

TQtTranslatableComponent::TQtTranslatableComponent(QObject* object, TQtTranslatableComponent* owner)
    : FObject(object), FOwner(owner) {}

TQtTranslatableComponent::~TQtTranslatableComponent() = default;

bool TQtTranslatableComponent::isFormOrFrameObject(const QObject* object) {
    // A missing "isFrame" property reads as an invalid QVariant, which converts to false.
    return isWindowObject(object) || object->property("isFrame").toBool();
}

std::string TQtTranslatableComponent::classNameOf(const QObject* object) {
    std::string name = object->metaObject()->className();
    // Example: "qv::TMainForm" has its last "::" at 2, so substr(4) gives "TMainForm". A name
    // without "::" is returned whole.
    const std::string::size_type colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string TQtTranslatableComponent::getName() const {
    return fromQ(FObject->objectName());
}

ITranslatableComponent* TQtTranslatableComponent::getOwner() const {
    return FOwner;
}

int32_t TQtTranslatableComponent::getTag() const {
    // An object without the "tag" property reads as 0.
    return FObject->property("tag").toInt();
}

std::string TQtTranslatableComponent::getClassName() const {
    return classNameOf(FObject);
}

bool TQtTranslatableComponent::isFormOrFrame() const {
    return isFormOrFrameObject(FObject);
}

std::vector<ITranslatableComponent*> TQtTranslatableComponent::getOwnedComponents() const {
    // Built on the first call only, so pointers handed out earlier stay valid while this wrapper
    // lives. Objects added to the tree later are not picked up.
    if (!FOwnedBuilt) {
        FOwnedBuilt = true;
        // Only forms and frames own components; a control's named parts
        // belong to the form around it.
        if (isFormOrFrame()) {
            std::vector<QObject*> owned;
            collectOwned(FObject, owned);
            // const_cast is needed because the method is const, yet each child stores a non-const
            // owner pointer.
            for (QObject* object : owned)
                FOwned.push_back(std::make_unique<TQtTranslatableComponent>(
                    object, const_cast<TQtTranslatableComponent*>(this)));
        }
    }
    // Raw pointers only; the wrappers remain owned by FOwned.
    std::vector<ITranslatableComponent*> result;
    for (const auto& owned : FOwned)
        result.push_back(owned.get());
    return result;
}

std::vector<ITranslatableComponent::TProperty> TQtTranslatableComponent::getProperties() const {
    std::vector<TProperty> properties;
    auto text = [&](const char* name) { properties.push_back({name, TPropertyKind::pkText}); };
    if (isWindowObject(FObject) || qobject_cast<QLabel*>(FObject) ||
        qobject_cast<QAbstractButton*>(FObject) || qobject_cast<QGroupBox*>(FObject) ||
        qobject_cast<QAction*>(FObject) || qobject_cast<QMenu*>(FObject))
        text("Caption");
    // Every widget and action gets "Hint", so a line edit lists Caption-less "Hint", "Text" and
    // "TextHint".
    if (qobject_cast<QWidget*>(FObject) || qobject_cast<QAction*>(FObject)) text("Hint");
    if (qobject_cast<QLineEdit*>(FObject)) {
        text("Text");
        text("TextHint");
    }
    // "Items" is a pkObject property, reached through getStringListProperty rather than the text
    // getters.
    if (qobject_cast<QComboBox*>(FObject)) properties.push_back({"Items", TPropertyKind::pkObject});
    return properties;
}

std::string TQtTranslatableComponent::getTextProperty(const std::string& name) const {
    if (name == "Caption") {
        // The window test comes first, so a form's caption is its window title. A QMenu is a
        // pop-up, so it fails that test and falls through to its title.
        if (isWindowObject(FObject)) return fromQ(static_cast<QWidget*>(FObject)->windowTitle());
        if (auto* menu = qobject_cast<QMenu*>(FObject)) return fromQ(menu->title());
        if (auto* label = qobject_cast<QLabel*>(FObject)) return fromQ(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(FObject)) return fromQ(button->text());
        if (auto* group = qobject_cast<QGroupBox*>(FObject)) return fromQ(group->title());
        if (auto* action = qobject_cast<QAction*>(FObject)) return fromQ(action->text());
    } else if (name == "Hint") {
        // QAction is not a QWidget and needs its own branch; an action's hint is its status tip,
        // not its tool tip.
        if (auto* action = qobject_cast<QAction*>(FObject)) return fromQ(action->statusTip());
        if (auto* widget = qobject_cast<QWidget*>(FObject)) return fromQ(widget->toolTip());
    } else if (auto* edit = qobject_cast<QLineEdit*>(FObject)) {
        if (name == "Text") return fromQ(edit->text());
        if (name == "TextHint") return fromQ(edit->placeholderText());
    }
    return {};
}

void TQtTranslatableComponent::setTextProperty(const std::string& name, const std::string& value) {
    // Converted once before dispatch. Unknown names and unmatched types are ignored without error.
    const QString text = toQ(value);
    if (name == "Caption") {
        if (isWindowObject(FObject))
            static_cast<QWidget*>(FObject)->setWindowTitle(text);
        else if (auto* menu = qobject_cast<QMenu*>(FObject))
            menu->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(FObject))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(FObject))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(FObject))
            group->setTitle(text);
        else if (auto* action = qobject_cast<QAction*>(FObject))
            action->setText(text);
    } else if (name == "Hint") {
        if (auto* action = qobject_cast<QAction*>(FObject))
            action->setStatusTip(text);
        else if (auto* widget = qobject_cast<QWidget*>(FObject))
            widget->setToolTip(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(FObject)) {
        if (name == "Text") edit->setText(text);
        if (name == "TextHint") edit->setPlaceholderText(text);
    }
}

ITranslatableStringList* TQtTranslatableComponent::getStringListProperty(const std::string& name) const {
    auto* box = qobject_cast<QComboBox*>(FObject);
    // Null for any name other than "Items" and for objects that are not combo boxes.
    if (name != "Items" || !box) return nullptr;
    // Created on first use and cached, so repeated calls return the same adapter.
    if (!FItems) FItems = std::make_unique<TComboBoxItems>(box);
    return FItems.get();
}

void translateQtComponent(QObject* formOrFrame) {
    if (!formOrFrame) return;
    // The root wrapper lives on the stack, so it and every child wrapper it builds are destroyed
    // when this call returns.
    TQtTranslatableComponent component(formOrFrame);
    translateComponent(component);
}

} // namespace qv
