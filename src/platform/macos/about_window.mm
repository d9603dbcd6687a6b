#include "platform/macos/about_window.h"

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include "platform/linux/about/about_page.h"
#include "platform/linux/url_policy.h"
#include "platform/macos/ns_text.h"
#include "platform/macos/objc_memory.h"

#include <span>
#include <string>

extern const unsigned char trellin_about_page_html[];
extern const std::size_t trellin_about_page_html_size;
extern const unsigned char trellin_about_logo_png[];
extern const std::size_t trellin_about_logo_png_size;

namespace {
constexpr const char* window_label = "main";
constexpr const char* bridge_handler = "trellin";
}  // namespace

// The page's bridge, the window's close button and the view's navigation.
@interface TRAboutController : NSObject <WKScriptMessageHandler, WKNavigationDelegate, NSWindowDelegate> {
    std::shared_ptr<const trellin::platform::macos::AboutHandlers> handlers_;
    WKWebView* __weak view_;
}
- (id)initWithHandlers:(std::shared_ptr<const trellin::platform::macos::AboutHandlers>)handlers;
- (void)setView:(WKWebView*)view;
@end

@implementation TRAboutController

- (id)initWithHandlers:(std::shared_ptr<const trellin::platform::macos::AboutHandlers>)handlers {
    self = [super init];
    if (self != nil) handlers_ = std::move(handlers);
    return self;
}

- (void)setView:(WKWebView*)view {
    view_ = view;
}

- (void)settle:(long long)requestId ok:(bool)ok value:(std::string_view)value {
    std::string script = "window.__TRELLIN__._settle(" + std::to_string(requestId) + ", " + (ok ? "true" : "false") +
                         ", " + trellin::about::js_string(value) + ");";
    [view_ evaluateJavaScript:trellin::platform::macos::ns_text(script) completionHandler:nil];
}

- (void)userContentController:(WKUserContentController*)controller didReceiveScriptMessage:(WKScriptMessage*)message {
    (void)controller;
    using trellin::platform::macos::std_text;
    if (![message.body isKindOfClass:[NSDictionary class]]) return;
    NSDictionary* body = message.body;
    id idValue = body[@"id"];
    const long long requestId = [idValue isKindOfClass:[NSNumber class]] ? [idValue longLongValue] : 0;
    id kindValue = body[@"kind"];
    id argumentValue = body[@"argument"];
    const std::string kind = [kindValue isKindOfClass:[NSString class]] ? std_text(kindValue) : std::string();
    const std::string argument =
        [argumentValue isKindOfClass:[NSString class]] ? std_text(argumentValue) : std::string();

    if (kind == "version") {
        [self settle:requestId ok:true value:TRELLIN_VERSION];
    } else if (kind == "open") {
        NSURL* url = trellin::platform::linux_shell::is_openable_url(argument)
                         ? [NSURL URLWithString:trellin::platform::macos::ns_text(argument)]
                         : nil;
        if (url == nil) {
            [self settle:requestId ok:false value:"only http and https addresses are opened"];
            return;
        }
        bool opened = [[NSWorkspace sharedWorkspace] openURL:url];
        [self settle:requestId ok:opened value:opened ? "" : "the browser did not open it"];
    } else if (kind == "invoke") {
        bool known = handlers_->page_command && handlers_->page_command(argument, window_label);
        [self settle:requestId ok:known value:known ? "" : "unknown command: " + argument];
    }
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
    (void)webView;
    // The page is loaded from a string; nothing else is shown in this window.
    NSString* scheme = action.request.URL.scheme;
    bool own_page = scheme == nil || [scheme isEqualToString:@"about"];
    decisionHandler(own_page ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

- (BOOL)windowShouldClose:(NSWindow*)sender {
    (void)sender;
    if (handlers_->close_requested && handlers_->close_requested(window_label)) return NO;
    return YES;
}

@end

namespace trellin::platform::macos {

struct AboutWindow::Impl {
    Strong<TRAboutController> controller;
    Strong<NSWindow> window;
};

AboutWindow::AboutWindow(std::shared_ptr<const AboutHandlers> handlers) : impl_(std::make_unique<Impl>()) {
    TRAboutController* controller = TR_AUTORELEASE([[TRAboutController alloc] initWithHandlers:std::move(handlers)]);

    WKWebViewConfiguration* configuration = TR_AUTORELEASE([[WKWebViewConfiguration alloc] init]);
    WKUserContentController* content = configuration.userContentController;
    [content addScriptMessageHandler:controller name:ns_text(bridge_handler)];
    WKUserScript* bridge =
        TR_AUTORELEASE([[WKUserScript alloc] initWithSource:ns_text(about::bridge_script(bridge_handler))
                                              injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                           forMainFrameOnly:YES]);
    [content addUserScript:bridge];

    NSRect frame = NSMakeRect(0, 0, 340, 560);
    NSWindow* window = TR_AUTORELEASE([[NSWindow alloc]
        initWithContentRect:frame
                  styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable
                    backing:NSBackingStoreBuffered
                      defer:NO]);
    [window setReleasedWhenClosed:NO];
    [window setTitle:@"Trellin"];
    // The content rectangle is in screen coordinates: the window would open
    // at the screen's bottom-left corner.
    // https://developer.apple.com/documentation/appkit/nswindow/center()
    [window center];
    [window setDelegate:controller];

    WKWebView* view = TR_AUTORELEASE([[WKWebView alloc] initWithFrame:frame configuration:configuration]);
    [view setNavigationDelegate:controller];
    [controller setView:view];
    [window setContentView:view];

    std::string page = about::about_page(
        std::string_view(reinterpret_cast<const char*>(trellin_about_page_html), trellin_about_page_html_size),
        std::span<const unsigned char>(trellin_about_logo_png, trellin_about_logo_png_size), TRELLIN_WEBSITE_URL);
    [view loadHTMLString:ns_text(page) baseURL:nil];

    impl_->controller.reset(controller);
    impl_->window.reset(window);
}

AboutWindow::~AboutWindow() {
    [impl_->window.get() setDelegate:nil];
    [impl_->window.get() orderOut:nil];
}

void AboutWindow::show() {
    // A request since macOS 14, granted when the user asked for the window
    // (a click in our menu, a second launch that yielded to this copy).
    // https://developer.apple.com/documentation/appkit/nsapplication/activate()
    [NSApp activate];
    [impl_->window.get() makeKeyAndOrderFront:nil];
}

void AboutWindow::hide() { [impl_->window.get() orderOut:nil]; }

}  // namespace trellin::platform::macos
