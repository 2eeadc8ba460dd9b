// The GTK 3 dialog backend: a dialog is a GtkWindow holding a GtkFixed, and every control
// a widget placed at its pixel rectangle. Widgets show the records of controls.cpp; what
// the user does to a widget goes through the user-input calls of dialog.h, and the widget
// is then brought back in line with the record.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/win32/dialog/backend.h"

// The dialog's client area: a GtkFixed whose size is its size request alone. A plain GtkFixed
// asks for room for each child's preferred height without a width, which for a wrapping label
// is the height of its text wrapped at its narrowest, and the dialog would grow below its
// controls by that much.
struct VxClientArea {
    GtkFixed parent;
};
struct VxClientAreaClass {
    GtkFixedClass parentClass;
};
G_DEFINE_TYPE(VxClientArea, vx_client_area, GTK_TYPE_FIXED)

static void vx_client_area_no_size(GtkWidget*, gint* minimum, gint* natural) {
    *minimum = *natural = 0;  // the size request is added to this
}
static void vx_client_area_class_init(VxClientAreaClass* c) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(c);
    widget->get_preferred_width = vx_client_area_no_size;
    widget->get_preferred_height = vx_client_area_no_size;
}
static void vx_client_area_init(VxClientArea*) {}

namespace platform::dialog {

namespace {

// "&File" shows F underlined: GTK marks mnemonics with '_', and "&&" is a plain '&'.
std::string MnemonicText(const WString& text) {
    std::string out;
    std::string utf8 = Utf16ToUtf8(text);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string PlainText(const WString& text) {
    std::string out;
    std::string utf8 = Utf16ToUtf8(text);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '&' && !(i + 1 < utf8.size() && utf8[i + 1] == '&')) continue;
        if (utf8[i] == '&') ++i;
        out += utf8[i];
    }
    return out;
}

class GtkSurface;
GtkSurface* SurfaceOf(HWND hWnd);

class GtkSurface : public DialogSurface {
public:
    GtkSurface(HWND hWnd, ControlKind kind, DWORD style, GtkWidget* widget)
        : hWnd(hWnd), kind(kind), style(style), widget(widget) {
        g_object_ref_sink(widget);
    }

    ~GtkSurface() override {
        // Nothing may call back into this object once it is gone.
        g_signal_handlers_disconnect_by_data(widget, this);
        if (radioPartner) g_object_unref(radioPartner);
        g_object_unref(widget);
    }

    GtkWidget* Widget() const { return widget; }
    GtkWidget* Fixed() const { return fixed; }
    GtkWindow* Window() const { return kind == ControlKind::Dialog ? GTK_WINDOW(widget) : nullptr; }

    void MakeDialog(int pointSize) {
        fixed = GTK_WIDGET(g_object_new(vx_client_area_get_type(), nullptr));
        gtk_container_add(GTK_CONTAINER(widget), fixed);
        gtk_widget_show(fixed);
        GtkStyleContext* context = gtk_widget_get_style_context(widget);
        gtk_style_context_add_class(context, "vx-dialog");
        gtk_style_context_add_class(context, ("vx-pt-" + std::to_string(pointSize)).c_str());
        g_signal_connect(widget, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             RequestClose(static_cast<GtkSurface*>(self)->hWnd);
                             return TRUE;  // the dialog procedure decides whether the window goes
                         }),
                         this);
        g_signal_connect(widget, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
                             if (key->keyval != GDK_KEY_Escape) return FALSE;
                             SendCancel(static_cast<GtkSurface*>(self)->hWnd);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(
            widget, "configure-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) -> gboolean {
                static_cast<GtkSurface*>(self)->Configured(e->x, e->y);
                return FALSE;
            }),
            this);
    }

    void MakeRadio() {
        // Each radio button has a partner that is never shown: checking the partner clears the
        // button, which a GTK radio group otherwise never allows. The group rule is the record's.
        radioPartner = gtk_radio_button_new(nullptr);
        g_object_ref_sink(radioPartner);
        gtk_radio_button_join_group(GTK_RADIO_BUTTON(widget), GTK_RADIO_BUTTON(radioPartner));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radioPartner), TRUE);
    }

    void Connect() {
        switch (kind) {
            case ControlKind::Button:
                if ((style & BS_TYPEMASK) != BS_GROUPBOX) {
                    g_signal_connect(
                        widget, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                            static_cast<GtkSurface*>(self)->UserAction([](HWND h) { Click(h); });
                        }),
                        this);
                }
                break;
            case ControlKind::ComboBox:
                g_signal_connect(widget, "changed",
                                 G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                                     int index = gtk_combo_box_get_active(combo);
                                     static_cast<GtkSurface*>(self)->UserAction(
                                         [index](HWND h) { ChooseItem(h, index); });
                                 }),
                                 this);
                break;
            case ControlKind::Trackbar:
                g_signal_connect(widget, "value-changed",
                                 G_CALLBACK(+[](GtkRange* range, gpointer self) {
                                     int position = int(std::lround(gtk_range_get_value(range)));
                                     static_cast<GtkSurface*>(self)->UserAction(
                                         [position](HWND h) { MoveTrackbar(h, position); });
                                 }),
                                 this);
                break;
            case ControlKind::Tab:
                g_signal_connect_after(
                    widget, "switch-page",
                    G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint page, gpointer self) {
                        static_cast<GtkSurface*>(self)->UserAction(
                            [page](HWND h) { ChooseTab(h, int(page)); });
                    }),
                    this);
                break;
            default:
                break;
        }
    }

    void Created(HWND) override {
        Moved(hWnd, false);
        WString text(std::size_t(GetWindowTextLengthW(hWnd)) + 1, u'\0');
        text.resize(std::size_t(GetWindowTextW(hWnd, text.data(), int(text.size()))));
        TextChanged(hWnd, text);
        // Visibility follows through VisibilityChanged once the window is shown.
        if (kind != ControlKind::Dialog) gtk_widget_set_sensitive(widget, IsWindowEnabled(hWnd));
        if (Control* c = FindControl(hWnd)) StateChanged(*c);
    }

    void Released(HWND) override {
        // Controls go with their window, but a control destroyed alone leaves it now.
        gtk_widget_destroy(widget);
        // The window leaves the screen now, not at the next turn of a main loop.
        if (kind == ControlKind::Dialog) gdk_display_flush(gdk_display_get_default());
    }

    void VisibilityChanged(HWND, bool visible) override {
        if (visible) {
            gtk_widget_show(widget);
            if (kind == ControlKind::Dialog) gtk_window_present(GTK_WINDOW(widget));
        } else {
            gtk_widget_hide(widget);
        }
    }

    void EnabledChanged(HWND, bool enabled) override {
        // A dialog under a nested modal dialog is blocked by GTK's modality, not greyed out.
        if (kind != ControlKind::Dialog) gtk_widget_set_sensitive(widget, enabled);
    }

    void TextChanged(HWND, const WString& text) override {
        bool prefix = !(kind == ControlKind::Static && (style & SS_NOPREFIX));
        switch (kind) {
            case ControlKind::Dialog:
                gtk_window_set_title(GTK_WINDOW(widget), Utf16ToUtf8(text).c_str());
                break;
            case ControlKind::Button:
                if ((style & BS_TYPEMASK) == BS_GROUPBOX) {
                    gtk_frame_set_label(GTK_FRAME(widget),
                                        text.empty() ? nullptr : PlainText(text).c_str());
                } else {
                    gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
                    gtk_button_set_label(GTK_BUTTON(widget), MnemonicText(text).c_str());
                }
                break;
            case ControlKind::Static:
                if (prefix) {
                    gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), MnemonicText(text).c_str());
                } else {
                    gtk_label_set_text(GTK_LABEL(widget), Utf16ToUtf8(text).c_str());
                }
                break;
            default:
                break;
        }
    }

    void Moved(HWND, bool) override {
        RECT r;
        if (!GetWindowRect(hWnd, &r)) return;
        if (kind == ControlKind::Dialog) {
            RECT client;
            POINT origin{0, 0};
            GetClientRect(hWnd, &client);
            ClientToScreen(hWnd, &origin);
            placing = true;
            gtk_window_move(GTK_WINDOW(widget), origin.x, origin.y);
            placing = false;
            gtk_widget_set_size_request(fixed, client.right, client.bottom);
            return;
        }
        POINT topLeft{r.left, r.top};
        ScreenToClient(GetParent(hWnd), &topLeft);
        x = topLeft.x;
        y = topLeft.y;
        gtk_widget_set_size_request(widget, r.right - r.left, r.bottom - r.top);
        GtkWidget* parentFixed = gtk_widget_get_parent(widget);
        if (parentFixed) gtk_fixed_move(GTK_FIXED(parentFixed), widget, x, y);
    }

    void FocusChanged(HWND, bool focused) override {
        if (focused && kind != ControlKind::Dialog) gtk_widget_grab_focus(widget);
    }

    void StateChanged(const Control& c) override {
        syncing = true;
        Sync(c);
        syncing = false;
    }

    void ControlsCreated(const Control& dialog) override {
        // Win32 puts the first control on top; a GtkFixed draws its last child on top. Placed in
        // reverse, the tab control that a template lists last lies under the controls on it.
        GList* chain = nullptr;
        for (auto it = dialog.children.rbegin(); it != dialog.children.rend(); ++it) {
            GtkSurface* child = SurfaceOf(*it);
            if (!child) continue;
            gtk_fixed_put(GTK_FIXED(fixed), child->widget, child->x, child->y);
            chain = g_list_prepend(chain, child->widget);
            if ((child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
                child->kind == ControlKind::Button) {
                gtk_widget_set_can_default(child->widget, TRUE);
                gtk_window_set_default(GTK_WINDOW(widget), child->widget);
            }
        }
        // The mnemonic of a static text moves the focus to the next control that takes it.
        for (auto it = dialog.children.begin(); it != dialog.children.end(); ++it) {
            GtkSurface* label = SurfaceOf(*it);
            if (!label || label->kind != ControlKind::Static || (label->style & SS_NOPREFIX))
                continue;
            for (auto next = it + 1; next != dialog.children.end(); ++next) {
                GtkSurface* target = SurfaceOf(*next);
                if (target && (target->style & WS_TABSTOP)) {
                    gtk_label_set_mnemonic_widget(GTK_LABEL(label->widget), target->widget);
                    break;
                }
            }
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_list_free(chain);
    }

private:
    template <typename F>
    void UserAction(F action) {
        if (syncing) return;
        HWND self = hWnd;
        action(self);
        // The record may have refused the action (a non-automatic check box, a vetoed tab):
        // show what it holds. The dialog procedure may also have destroyed the control.
        if (Control* c = FindControl(self)) StateChanged(*c);
    }

    // The user (or the window manager) moved the dialog: the window table follows.
    void Configured(int screenX, int screenY) {
        if (placing) return;
        POINT origin{0, 0};
        ClientToScreen(hWnd, &origin);
        if (origin.x == screenX && origin.y == screenY) return;
        RECT r;
        GetWindowRect(hWnd, &r);
        placing = true;
        SetWindowPos(hWnd, nullptr, r.left + screenX - origin.x, r.top + screenY - origin.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        placing = false;
    }

    void Sync(const Control& c) {
        const ControlState& s = c.state;
        switch (kind) {
            case ControlKind::Button: {
                DWORD type = style & BS_TYPEMASK;
                if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s.check ? widget : radioPartner),
                                                 TRUE);
                } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), s.check == BST_CHECKED);
                }
                break;
            }
            case ControlKind::ComboBox: {
                GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
                if (shownItems != s.items) {
                    gtk_combo_box_text_remove_all(combo);
                    for (const WString& item : s.items)
                        gtk_combo_box_text_append_text(combo, Utf16ToUtf8(item).c_str());
                    shownItems = s.items;
                }
                gtk_combo_box_set_active(GTK_COMBO_BOX(widget), s.selection);
                break;
            }
            case ControlKind::Trackbar: {
                GtkRange* range = GTK_RANGE(widget);
                GtkScale* scale = GTK_SCALE(widget);
                gtk_range_set_range(range, s.rangeMin, std::max(s.rangeMin, s.rangeMax));
                gtk_range_set_value(range, s.position);
                gtk_scale_clear_marks(scale);
                if (!(style & TBS_NOTICKS)) {
                    bool vertical = style & TBS_VERT;
                    // Without automatic ticks a trackbar marks only its ends.
                    int step = (style & TBS_AUTOTICKS) ? s.tickFrequency
                                                       : std::max(1, s.rangeMax - s.rangeMin);
                    for (int v = s.rangeMin; v <= s.rangeMax; v += step) {
                        if ((style & TBS_BOTH) || !(style & 0x0004)) {
                            gtk_scale_add_mark(scale, v, vertical ? GTK_POS_RIGHT : GTK_POS_BOTTOM,
                                               nullptr);
                        }
                        if ((style & TBS_BOTH) || (style & 0x0004)) {
                            gtk_scale_add_mark(scale, v, vertical ? GTK_POS_LEFT : GTK_POS_TOP,
                                               nullptr);
                        }
                    }
                }
                break;
            }
            case ControlKind::Tab: {
                GtkNotebook* notebook = GTK_NOTEBOOK(widget);
                if (shownItems != s.items) {
                    while (gtk_notebook_get_n_pages(notebook) > 0)
                        gtk_notebook_remove_page(notebook, -1);
                    for (const WString& item : s.items) {
                        // The pages stay empty: the dialog's controls lie over the tab control.
                        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                        gtk_widget_show(page);
                        gtk_notebook_append_page(notebook, page,
                                                 gtk_label_new(Utf16ToUtf8(item).c_str()));
                    }
                    shownItems = s.items;
                }
                if (s.selection >= 0) gtk_notebook_set_current_page(notebook, s.selection);
                break;
            }
            default:
                break;
        }
    }

    HWND hWnd;
    ControlKind kind;
    DWORD style;
    GtkWidget* widget;
    GtkWidget* fixed = nullptr;
    GtkWidget* radioPartner = nullptr;
    std::vector<WString> shownItems;
    int x = 0, y = 0;
    bool syncing = false;
    bool placing = false;
};

GtkSurface* SurfaceOf(HWND hWnd) {
    Control* c = FindControl(hWnd);
    return c ? static_cast<GtkSurface*>(c->surface) : nullptr;
}

// Smaller paddings than the desktop theme's, so that controls fit the rectangles that
// dialog units give them.
constexpr const char* BaseCss =
    ".vx-dialog button { padding: 1px 6px; min-height: 0; min-width: 0; }\n"
    ".vx-dialog combobox button { padding: 0 4px; }\n"
    ".vx-dialog notebook tab { padding: 2px 8px; min-height: 0; }\n"
    ".vx-dialog checkbutton, .vx-dialog radiobutton { padding: 0; min-height: 0; }\n"
    ".vx-dialog frame > label { margin: 0 4px; }\n";

class GtkBackend : public Backend {
public:
    bool Start() override {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        css = gtk_css_provider_new();
        GdkScreen* screen = gdk_screen_get_default();
        if (!screen) return false;
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        LoadCss();
        return true;
    }

    // The dialog font is the desktop's interface font at the template's size ("MS Shell Dlg"
    // names the system's dialog font, not a face). Base units are measured as Windows does:
    // the average width of the 52 letters, and the font's height.
    SIZE BaseUnits(int pointSize, const WString&) override {
        if (pointSizes.insert(pointSize).second) LoadCss();
        PangoFontDescription* desc = InterfaceFont(pointSize);
        PangoContext* context = gdk_pango_context_get();
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
        int fontHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                      pango_font_metrics_get_descent(metrics));
        pango_font_metrics_unref(metrics);
        g_object_unref(layout);
        g_object_unref(context);
        pango_font_description_free(desc);
        return SIZE{std::max(1, (width / 26 + 1) / 2), std::max(1, fontHeight)};
    }

    std::unique_ptr<DialogSurface> CreateSurface(HWND hWnd, const CREATESTRUCTW& create,
                                                 ControlKind kind) override {
        DWORD style = DWORD(create.style);
        std::unique_ptr<GtkSurface> surface;
        switch (kind) {
            case ControlKind::Dialog: {
                auto* t = static_cast<const DialogTemplate*>(create.lpCreateParams);
                GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                UseScreenVisual(window);
                gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
                gtk_window_set_modal(GTK_WINDOW(window), TRUE);
                gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
                if (GtkSurface* owner =
                        create.hwndParent ? SurfaceOf(create.hwndParent) : nullptr) {
                    if (owner->Window())
                        gtk_window_set_transient_for(GTK_WINDOW(window), owner->Window());
                }
                surface = std::make_unique<GtkSurface>(hWnd, kind, style, window);
                surface->MakeDialog(t ? t->pointSize : 8);
                break;
            }
            case ControlKind::Button:
                switch (style & BS_TYPEMASK) {
                    case BS_GROUPBOX:
                        surface =
                            std::make_unique<GtkSurface>(hWnd, kind, style, gtk_frame_new(nullptr));
                        break;
                    case BS_CHECKBOX:
                    case BS_AUTOCHECKBOX:
                        surface =
                            std::make_unique<GtkSurface>(hWnd, kind, style, gtk_check_button_new());
                        break;
                    case BS_RADIOBUTTON:
                    case BS_AUTORADIOBUTTON:
                        surface = std::make_unique<GtkSurface>(hWnd, kind, style,
                                                               gtk_radio_button_new(nullptr));
                        surface->MakeRadio();
                        break;
                    default:
                        surface = std::make_unique<GtkSurface>(hWnd, kind, style, gtk_button_new());
                        break;
                }
                break;
            case ControlKind::Static: {
                GtkWidget* label = gtk_label_new(nullptr);
                gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
                // A small natural width lets the label take the width of its rectangle and wrap
                // there.
                gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
                float align = (style & 3) == SS_CENTER  ? 0.5f
                              : (style & 3) == SS_RIGHT ? 1.0f
                                                        : 0.0f;
                gtk_label_set_xalign(GTK_LABEL(label), align);
                gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
                gtk_label_set_justify(GTK_LABEL(label),
                                      (style & 3) == SS_CENTER  ? GTK_JUSTIFY_CENTER
                                      : (style & 3) == SS_RIGHT ? GTK_JUSTIFY_RIGHT
                                                                : GTK_JUSTIFY_LEFT);
                surface = std::make_unique<GtkSurface>(hWnd, kind, style, label);
                break;
            }
            case ControlKind::ComboBox:
                surface = std::make_unique<GtkSurface>(hWnd, kind, style, gtk_combo_box_text_new());
                break;
            case ControlKind::Trackbar: {
                GtkOrientation o =
                    (style & TBS_VERT) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
                GtkWidget* scale = gtk_scale_new_with_range(o, 0, 100, 1);
                gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
                gtk_range_set_round_digits(GTK_RANGE(scale), 0);
                gtk_scale_set_has_origin(GTK_SCALE(scale), FALSE);  // a trackbar has no filled part
                surface = std::make_unique<GtkSurface>(hWnd, kind, style, scale);
                break;
            }
            case ControlKind::Tab: {
                GtkWidget* notebook = gtk_notebook_new();
                gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
                surface = std::make_unique<GtkSurface>(hWnd, kind, style, notebook);
                break;
            }
        }
        surface->Connect();
        return surface;
    }

    void WaitForEvents() override {
        // Window messages have no file descriptor GLib could watch: look again after 10 ms.
        GSource* timeout = g_timeout_source_new(10);
        g_source_set_callback(
            timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    int MessageBox(HWND owner, const WString& text, const WString& caption, UINT type) override {
        GtkSurface* ownerSurface = owner ? SurfaceOf(owner) : nullptr;
        GtkMessageType icon = GTK_MESSAGE_OTHER;
        switch (type & 0xF0) {
            case 0x10:
                icon = GTK_MESSAGE_ERROR;
                break;
            case 0x20:
                icon = GTK_MESSAGE_QUESTION;
                break;
            case 0x30:
                icon = GTK_MESSAGE_WARNING;
                break;
            case 0x40:
                icon = GTK_MESSAGE_INFO;
                break;
        }
        GtkWidget* box = gtk_message_dialog_new(ownerSurface ? ownerSurface->Window() : nullptr,
                                                GTK_DIALOG_MODAL, icon, GTK_BUTTONS_NONE, "%s",
                                                Utf16ToUtf8(text).c_str());
        UseScreenVisual(box);  // it too may open over a dialog
        gtk_window_set_title(GTK_WINDOW(box), Utf16ToUtf8(caption).c_str());
        std::vector<int> buttons = MessageBoxButtons(type);
        for (int b : buttons) gtk_dialog_add_button(GTK_DIALOG(box), ButtonLabel(b), b);
        gtk_dialog_set_default_response(GTK_DIALOG(box), buttons.front());
        // As on Windows: centred on the owner or the screen, Return presses the first button.
        gtk_window_set_position(GTK_WINDOW(box),
                                ownerSurface ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
        gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), buttons.front()));
        int response = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        if (response > 0) return response;
        // Closed without a button: Cancel when the box has one, else its only or first button.
        for (int b : buttons) {
            if (b == IDCANCEL) return b;
        }
        return buttons.front();
    }

private:
    static const char* ButtonLabel(int id) {
        switch (id) {
            case IDCANCEL:
                return "_Cancel";
            case IDABORT:
                return "_Abort";
            case IDRETRY:
                return "_Retry";
            case IDIGNORE:
                return "_Ignore";
            case IDYES:
                return "_Yes";
            case IDNO:
                return "_No";
            default:
                return "_OK";
        }
    }

    // Dialogs and message boxes draw in the screen's own visual. On an X server with GLX, GDK picks a visual
    // suited to OpenGL for its windows; a dialog in that visual mapped over another one (the
    // sound dialog over the settings dialog) had its first paint kept off the screen, showing
    // black until it was moved, although the window's own content was right.
    static void UseScreenVisual(GtkWidget* window) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        if (!GDK_IS_X11_SCREEN(screen)) return;
        Visual* own = DefaultVisualOfScreen(gdk_x11_screen_get_xscreen(screen));
        if (GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, own->visualid))
            gtk_widget_set_visual(window, visual);
    }

    static PangoFontDescription* InterfaceFont(int pointSize) {
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
        PangoFontDescription* desc = pango_font_description_from_string(name ? name : "Sans 10");
        g_free(name);
        pango_font_description_set_size(desc, pointSize * PANGO_SCALE);
        return desc;
    }

    void LoadCss() {
        std::string text = BaseCss;
        for (int size : pointSizes) {
            std::string cls = ".vx-pt-" + std::to_string(size);
            text += cls + ", " + cls + " * { font-size: " + std::to_string(size) + "pt; }\n";
        }
        gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
    }

    GtkCssProvider* css = nullptr;
    std::set<int> pointSizes;
};

}  // namespace

std::unique_ptr<Backend> CreateGtkBackend() { return std::make_unique<GtkBackend>(); }

}  // namespace platform::dialog
