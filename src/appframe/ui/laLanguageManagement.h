#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"

class QObject;

namespace qv {

// A widget or other QObject of a window, seen the way the form translation
// walks components. A form or frame owns every named object below it up to
// the next form or frame (its controls, however deeply they are laid out);
// unnamed objects and Qt's own inner parts ("qt_…") are not components.
// Texts appear under the names the language file uses: "Caption" (window
// titles, labels, buttons, group boxes, actions, menus), "Hint" (tool tips,
// the status tip of an action), "Text" and "TextHint" (edit boxes), and the
// string list "Items" (combo boxes). The tag is the dynamic property "tag".
class TQtTranslatableComponent : public ITranslatableComponent {
public:
    explicit TQtTranslatableComponent(QObject* object, TQtTranslatableComponent* owner = nullptr);
    ~TQtTranslatableComponent() override;

    // A form (a TBaseForm, or a top-level window other than a pop-up menu,
    // drop-down list or tool tip) or a frame (a widget with the dynamic
    // property "isFrame" set).
    static bool isFormOrFrameObject(const QObject* object);
    // The class name without the namespace.
    static std::string classNameOf(const QObject* object);

    QObject* getObject() const { return FObject; }

    std::string getName() const override;
    ITranslatableComponent* getOwner() const override;
    int32_t getTag() const override;
    std::string getClassName() const override;
    bool isFormOrFrame() const override;
    std::vector<ITranslatableComponent*> getOwnedComponents() const override;
    std::vector<TProperty> getProperties() const override;
    std::string getTextProperty(const std::string& name) const override;
    void setTextProperty(const std::string& name, const std::string& value) override;
    ITranslatableStringList* getStringListProperty(const std::string& name) const override;

private:
    QObject* FObject;
    TQtTranslatableComponent* FOwner;
    mutable bool FOwnedBuilt = false;
    mutable std::vector<std::unique_ptr<TQtTranslatableComponent>> FOwned;
    mutable std::unique_ptr<ITranslatableStringList> FItems;
};

// Translates a form or frame and everything it owns (translateComponent over
// the QObject tree).
void translateQtComponent(QObject* formOrFrame);

} // namespace qv
