// MediaControl: a reaction attached to an observable parameter (MediaParam). Its family:
// MediaControlT<P> (attached to a typed parameter), VX_FunLightCtrl<V,T> (hands the new
// value to an owner method), SmartCalbackCtrl<T> and KVI_SmartCalbackCtrl<T> (call an owner
// method on every announced change).
#pragma once

class MediaParam;

class MediaControl {
public:
    MediaControl() = default;
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;
    virtual ~MediaControl() = default;

    // The parameter is being destroyed: forget it.
    virtual void Detach() {}
    // An announced change; source is the control that made it, or null.
    virtual void OnChange(MediaControl* source) = 0;
};

// A control that keeps the one parameter it stands in and leaves that parameter when it is
// destroyed, so that controls and parameters may be destroyed in either order.
class MediaControlLink : public MediaControl {
public:
    void Detach() override { linked = nullptr; }
    bool IsAttached() const { return linked != nullptr; }

protected:
    MediaControlLink() = default;
    ~MediaControlLink() override;

    // Leaves the previous parameter, then appends itself to the new one.
    void Link(MediaParam* parameter);
    // Leaves the parameter it stands in, if any.
    void Unlink();

    MediaParam* linked = nullptr;
};

template <class P>
class MediaControlT : public MediaControlLink {
public:
    // Attaches to the parameter and reacts once at once to its current value.
    void Attach(P* parameter) {
        Link(parameter);
        OnChange(nullptr);
    }
    P* Parameter() const { return static_cast<P*>(linked); }
    void OnChange(MediaControl*) override {}
};

template <class P>
class MediaParamTB;

template <class V, class T>
class VX_FunLightCtrl : public MediaControlT<MediaParamTB<V>> {
public:
    using Callback = void (T::*)(V);

    VX_FunLightCtrl(T* owner, Callback callback) : owner(owner), callback(callback) {}

    void OnChange(MediaControl*) override {
        if (MediaParamTB<V>* parameter = this->Parameter()) (owner->*callback)(parameter->value);
    }

private:
    T* owner;
    Callback callback;
};

template <class T>
class SmartCalbackCtrl : public MediaControlLink {
public:
    using Callback = void (T::*)();

    explicit SmartCalbackCtrl(Callback callback) : callback(callback) {}
    SmartCalbackCtrl(Callback callback, T* owner, MediaParam& parameter) : callback(callback) {
        Attach(parameter, owner);
    }

    // Attaching does not call the owner; its method first runs on the next announced change.
    void Attach(MediaParam& parameter, T* newOwner) {
        owner = newOwner;
        Link(&parameter);
    }

    void OnChange(MediaControl*) override {
        if (owner) (owner->*callback)();
    }

private:
    Callback callback;
    T* owner = nullptr;
};

template <class T>
class KVI_SmartCalbackCtrl : public MediaControlLink {
public:
    using Callback = void (T::*)(MediaControl* source);

    explicit KVI_SmartCalbackCtrl(Callback callback) : callback(callback) {}
    KVI_SmartCalbackCtrl(Callback callback, T* owner, MediaParam& parameter) : callback(callback) {
        Attach(parameter, owner);
    }

    void Attach(MediaParam& parameter, T* newOwner) {
        owner = newOwner;
        Link(&parameter);
    }

    void OnChange(MediaControl* source) override {
        if (owner) (owner->*callback)(source);
    }

private:
    Callback callback;
    T* owner = nullptr;
};
