// MediaParam: an observable value with the controls attached to it. MediaParamTB<T> holds a
// value; MediaParamT<T> adds the undo control UndoCtrlT<T>, made on first use and from then on
// first in its control list, and until then keeps the value as last announced itself.
// A change is stored only when the value differs (holders of shared objects announce every
// assignment) and is announced to every attached control except its source, in attachment order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "scene/BlockPool.h"
#include "scene/MediaControl.h"
#include "scene/VX_SafePtr.h"
#include "scene/kvi_string.h"

class MediaParam {
public:
    MediaParam() = default;
    // A copy starts with no controls; assignment keeps the own controls.
    MediaParam(const MediaParam&) {}
    MediaParam& operator=(const MediaParam&) { return *this; }
    virtual ~MediaParam();

    // Removes every occurrence of the control.
    virtual void RemoveControl(MediaControl* control);
    // Calls OnChange of every attached control except the source, in attachment order.
    virtual void NotifyChanged(MediaControl* source);
    virtual void ApplyCommand(std::uint32_t command, MediaControl* source) {}

    // Appends a control without telling it anything.
    void AddControl(MediaControl* control);
    // Number of attached controls.
    std::size_t ControlCount() const;

protected:
    // Puts a control before every attached one without telling it anything; an announcement
    // in progress goes on with the control it would have reached next.
    void AddControlFirst(MediaControl* control);

private:
    // One announcement in progress on this parameter; announcements nest. `next` is the index
    // of the next entry the announcement reaches.
    struct Walk {
        Walk* outer;
        bool parameterDestroyed;
        std::size_t next;
    };
    class WalkScope;
    struct Controls;

    // The attached controls and the announcements in progress, made by the first AddControl
    // (most parameters never have a control) and kept until the parameter is destroyed.
    // Removal during an announcement leaves a null entry, cleared when the outermost
    // announcement ends, so a control may leave (or delete other controls) while the list is
    // walked; controls appended during a walk are reached by the same walk. The block and its
    // list come from the block pool: parameters are made with every particle's transforms.
    Controls* controls = nullptr;
};

// Value equality that decides whether a setter announces. Holders compare the objects they hold.
template <class T>
bool ParamValuesEqual(const T& a, const T& b) {
    return a == b;
}

template <class T>
class MediaParamTB : public MediaParam {
public:
    MediaParamTB() : value() {}
    explicit MediaParamTB(const T& initial) : value(initial) {}
    MediaParamTB(const MediaParamTB& other) : MediaParam(), value(other.value) {}
    MediaParamTB& operator=(const MediaParamTB& other) {
        value = other.value;
        return *this;
    }

    // Stores and announces when the value differs. A holder of a shared object is stored and
    // announced on every call, also when it holds the same object.
    void SetValue(const T& newValue, MediaControl* source = nullptr) {
        if constexpr (IsSafePtr<T>) {
            if (&newValue != &value) value = newValue;
            NotifyChanged(source);
        } else {
            if (ParamValuesEqual(value, newValue)) return;
            value = newValue;
            NotifyChanged(source);
        }
    }

    // Takes the other parameter's value without announcing anything.
    void CopyValue(const MediaParamTB& other) { value = other.value; }

    // The held object of a shared-object parameter (null when empty).
    SafePtrObject<T>* Get() const requires IsSafePtr<T> { return value.Get(); }

    // Takes ownership of a newly created object: held from now on, announced, and the previous
    // object loses this parameter's share. Handing over the object already held changes nothing.
    void SetPointer(SafePtrObject<T>* object) requires IsSafePtr<T> {
        if (object == value.Get()) return;
        SetValue(T(object), nullptr);
    }

    T value;
};

constexpr std::size_t UndoHistoryLimit = 20;

class UndoCtrl : public MediaControl {
public:
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void PushState() = 0;
};

template <class T>
class MediaParamT;

// Keeps a copy of the parameter's value as last announced and a history of earlier values,
// newest first. Only an editing host would push, undo and redo; the player just keeps the copy.
template <class T>
class UndoCtrlT final : public UndoCtrl {
public:
    // The copy starts as the given value (the parameter's value as last announced).
    UndoCtrlT(MediaParamT<T>* parameter, T current)
        : current(std::move(current)), parameter(parameter), cursor(history.end()) {}

    void Detach() override { parameter = nullptr; }
    void OnChange(MediaControl*) override {
        if (parameter) current = parameter->value;
    }

    void PushState() override {
        history.erase(history.begin(), cursor);
        history.push_front(current);
        if (history.size() > UndoHistoryLimit) history.pop_back();
        cursor = history.begin();
    }

    void Undo() override {
        if (!history.empty() && cursor != history.end()) {
            std::swap(current, *cursor);
            ++cursor;
        }
        WriteBack();
    }

    void Redo() override {
        if (!history.empty() && cursor != history.begin()) {
            --cursor;
            std::swap(current, *cursor);
        }
        WriteBack();
    }

    const T& Current() const { return current; }
    std::size_t HistorySize() const { return history.size(); }

private:
    // Names itself as source, so its own copy stays as the exchange left it.
    void WriteBack() {
        if (!parameter || ParamValuesEqual(parameter->value, current)) return;
        parameter->value = current;
        parameter->NotifyChanged(this);
    }

    T current{};
    MediaParamT<T>* parameter;
    std::list<T> history;
    typename std::list<T>::iterator cursor;
};

template <class T>
class MediaParamT : public MediaParamTB<T> {
public:
    MediaParamT() : announced(this->value) {}
    explicit MediaParamT(const T& initial) : MediaParamTB<T>(initial), announced(initial) {}
    // Copies the value only: fresh control list, no undo control yet, nothing announced.
    MediaParamT(const MediaParamT& other) : MediaParamTB<T>(other), announced(other.value) {}
    // Copies the value and refreshes the own undo copy; announces nothing.
    MediaParamT& operator=(const MediaParamT& other) {
        AssignValue(other.value);
        return *this;
    }
    // The undo control leaves the list before it is destroyed, so the base never detaches a
    // control that no longer exists.
    ~MediaParamT() override {
        if (undo) MediaParam::RemoveControl(undo.get());
    }

    // Stores the value and refreshes the undo copy without announcing to other controls.
    void AssignValue(const T& newValue) {
        this->value = newValue;
        if (undo)
            undo->OnChange(nullptr);
        else
            announced = this->value;
    }

    // Until the undo control exists, the value as last announced is kept here, as the undo
    // control, first in the list, would keep it: refreshed before any control hears of the
    // change (unless the undo control itself makes it). Every announcement passes here: an
    // override of a derived class calls it (KVI_SmartTiming does, after its own work).
    void NotifyChanged(MediaControl* source) override {
        if (!undo) announced = this->value;
        MediaParamTB<T>::NotifyChanged(source);
    }

    // Made on first use, put first in the control list, its copy the value as last announced
    // or assigned; the player never asks for it, only an editing host would.
    UndoCtrlT<T>& UndoControl() {
        if (!undo) {
            undo = std::make_unique<UndoCtrlT<T>>(this, std::move(announced));
            announced = T();
            this->AddControlFirst(undo.get());
        }
        return *undo;
    }

private:
    // The undo copy while no undo control exists (empty once it does, so a shared object has
    // exactly as many holders as before).
    T announced;
    std::unique_ptr<UndoCtrlT<T>> undo;
};
