#include "platform/ole/qt/DragBridge.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/desktop/XdndDropAction.h"
#include "platform/ole/qt/MimeDataObject.h"
#include "platform/vcl/ExceptionGuard.h"

namespace {

// Qt's drop actions and the drop effects share their values; the mapping is spelled
// out so that neither side's other bits leak into the other.
DWORD EffectsOf(Qt::DropActions actions) {
    DWORD effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction) {
        effects |= DROPEFFECT_COPY;
    }
    if (actions & Qt::MoveAction) {
        effects |= DROPEFFECT_MOVE;
    }
    if (actions & Qt::LinkAction) {
        effects |= DROPEFFECT_LINK;
    }
    return effects;
}

// A target should choose one effect; of several, the first of copy, move, link.
Qt::DropAction ActionOf(DWORD effect) {
    if (effect & DROPEFFECT_COPY) {
        return Qt::CopyAction;
    }
    if (effect & DROPEFFECT_MOVE) {
        return Qt::MoveAction;
    }
    return effect & DROPEFFECT_LINK ? Qt::LinkAction : Qt::IgnoreAction;
}

DWORD KeyStateOf(const QDropEvent& event) {
    const Qt::MouseButtons buttons = event.buttons();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    DWORD keys = 0;
    keys |= buttons & Qt::LeftButton ? MK_LBUTTON : 0;
    keys |= buttons & Qt::RightButton ? MK_RBUTTON : 0;
    keys |= buttons & Qt::MiddleButton ? MK_MBUTTON : 0;
    keys |= modifiers & Qt::ShiftModifier ? MK_SHIFT : 0;
    keys |= modifiers & Qt::ControlModifier ? MK_CONTROL : 0;
    keys |= modifiers & Qt::AltModifier ? MK_ALT : 0;
    return keys;
}

// Forwards the drag events of one widget to its drop target, as OLE would: enter
// with the data, over while it moves, then leave or drop. The data object lives from
// the enter to the leave or drop.
class DragBridge : public QObject {
public:
    DragBridge(QWidget* widget, IDropTarget* target)
        : QObject(widget), widget_(widget), target_(target) {
        // A widget emits this before it deletes its children, this bridge among them.
        connect(widget, &QObject::destroyed, this, [this] { widgetGone_ = true; });
        widget->setAcceptDrops(true);
        // Ahead of the widget's own handlers, such as the line edit's text drop.
        widget->installEventFilter(this);
    }

    ~DragBridge() override {
        // No call reaches the target from here: it may be what is going away.
        if (!widgetGone_) {
            widget_->setAcceptDrops(false);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::DragEnter:
                Enter(*static_cast<QDragEnterEvent*>(event));
                return true;
            case QEvent::DragMove:
                Over(*static_cast<QDragMoveEvent*>(event));
                return true;
            case QEvent::DragLeave:
                Leave();
                return true;
            case QEvent::Drop:
                Drop(*static_cast<QDropEvent*>(event));
                return true;
            default:
                return false;
        }
    }

private:
    enum class Drag {
        None,
        Entered,
        Failed,  // the target's DragEnter failed: OLE leaves it out of the rest of the drag
    };

    POINTL ScreenPoint(const QDropEvent& event) const {
        const QPointF global = widget_->mapToGlobal(event.position());
        return POINTL{static_cast<LONG>(std::lround(global.x())),
                      static_cast<LONG>(std::lround(global.y()))};
    }

    // Runs one call of the target on a reference of its own, since the call may revoke
    // the registration and so delete this bridge. The effect is none when the call
    // fails or throws.
    template <typename Call>
    HRESULT CallTarget(Call&& call) {
        const ComPtr<IDropTarget> target = ComPtr<IDropTarget>::Share(target_);
        HRESULT result = E_FAIL;
        vcl::Guarded([&] { result = call(target.Get()); });
        return result;
    }

    static Qt::DropAction Chosen(HRESULT result, DWORD effect, DWORD allowed) {
        return SUCCEEDED(result) ? ActionOf(effect & allowed) : Qt::IgnoreAction;
    }

    static void Answer(QDropEvent& event, Qt::DropAction action) {
        event.setDropAction(action);
        event.setAccepted(action != Qt::IgnoreAction);
    }

    // The enter is always taken, the target's choice going back as its drop action
    // only: Qt offers a refused enter to the parent widgets, and sends the widget
    // neither moves nor the leave of that drag, where OLE keeps the target informed
    // to the end. What the user sees follows the moves, which Qt sends right after.
    static void AnswerEnter(QDragEnterEvent& event, Qt::DropAction action) {
        event.setDropAction(action);
        event.accept();
    }

    void Enter(QDragEnterEvent& event) {
        const QPointer<DragBridge> alive(this);
        if (drag_ == Drag::Entered) {
            // An enter without the leave of the drag before: close that one first.
            Leave();
            if (!alive) {
                AnswerEnter(event, Qt::IgnoreAction);
                return;
            }
        }
        const DWORD allowed = EffectsOf(event.possibleActions());
        DWORD effect = allowed;
        drag_ = Drag::Entered;
        const HRESULT result = CallTarget([&](IDropTarget* target) {
            const QMimeData* mime = event.mimeData();
            // Held here too: a leave inside the call must not pull the data from under it.
            const ComPtr<MemoryDataObject> data =
                mime ? DataObjectFromMime(*mime) : MemoryDataObject::Create();
            data_ = data;
            return target->DragEnter(data.Get(), KeyStateOf(event), ScreenPoint(event), &effect);
        });
        if (alive && FAILED(result)) {
            drag_ = Drag::Failed;
            data_.Reset();
        }
        AnswerEnter(event, Chosen(result, effect, allowed));
    }

    void Over(QDragMoveEvent& event) {
        if (drag_ != Drag::Entered) {
            Answer(event, Qt::IgnoreAction);
            return;
        }
        const DWORD allowed = EffectsOf(event.possibleActions());
        DWORD effect = allowed;
        const HRESULT result = CallTarget([&](IDropTarget* target) {
            return target->DragOver(KeyStateOf(event), ScreenPoint(event), &effect);
        });
        Answer(event, Chosen(result, effect, allowed));
    }

    void Leave() {
        const Drag drag = std::exchange(drag_, Drag::None);
        // The target lets go of the data first; this bridge's reference goes after.
        const ComPtr<MemoryDataObject> data = std::move(data_);
        if (drag == Drag::Entered) {
            CallTarget([](IDropTarget* target) { return target->DragLeave(); });
        }
    }

    void Drop(QDropEvent& event) {
        const Drag drag = std::exchange(drag_, Drag::None);
        const ComPtr<MemoryDataObject> data = std::move(data_);
        // Held here: the target's drop handler may delete this bridge.
        const std::shared_ptr<desktop::XdndDropAction> dropAction = dropAction_;
        const Qt::DropAction action =
            drag == Drag::Entered ? DropOnTarget(event, data.Get()) : Qt::IgnoreAction;
        Answer(event, action);
        // The effect at the drop may differ from the last one of the drag, as the URL
        // target's link does from its move; the source must act on this one.
        if (dropAction) {
            dropAction->Report(action);
        }
    }

    Qt::DropAction DropOnTarget(const QDropEvent& event, IDataObject* data) {
        const DWORD allowed = EffectsOf(event.possibleActions());
        DWORD effect = allowed;
        const HRESULT result = CallTarget([&](IDropTarget* target) {
            return target->Drop(data, KeyStateOf(event), ScreenPoint(event), &effect);
        });
        return Chosen(result, effect, allowed);
    }

    QWidget* widget_;
    IDropTarget* target_;
    ComPtr<MemoryDataObject> data_;
    std::shared_ptr<desktop::XdndDropAction> dropAction_ = desktop::XdndDropAction::Watch();
    Drag drag_ = Drag::None;
    bool widgetGone_ = false;
};

}  // namespace

QObject* AttachDragBridge(QWidget* widget, IDropTarget* target) {
    return new DragBridge(widget, target);
}
