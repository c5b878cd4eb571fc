#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "platform/apAviCompressOptions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace qv {

// Chooses how the frames of an AVI video are compressed: the compressors of
// the linked libraries (uncompressed full frames first), the quality where
// the compressor has one (0 to 100) and the key-frame interval where it
// makes frames from frames before. OK (or Enter) takes the choice.
class TDlgAviCompressor : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgAviCompressor(QWidget* owner = nullptr);

    // In: the proposal (an unknown compressor shows the first one); out:
    // the choice.
    TAVICompressOptions options;

    void FormShow();
    void CompressorChange();
    void OkBtnClick();

    QLabel* LabelCompressor = nullptr;
    QComboBox* ComboBoxCompressor = nullptr;
    QLabel* LabelKind = nullptr;
    QLabel* LabelQuality = nullptr;
    QSlider* SliderQuality = nullptr;
    QLabel* LabelQualityValue = nullptr;
    QCheckBox* CheckBoxKeyFrames = nullptr;
    QSpinBox* SpinEditKeyFrames = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
