/*
 * Declares the part of WebKit needed to show a local HTML page that talks to native code. A
 * configuration carries a content controller, which holds the user scripts and the named message
 * handlers, and the web view is created from that configuration. Messages posted by the page reach
 * the handler protocol, and replies go back by evaluating JavaScript in the view. Navigations pass
 * through the delegate, which allows or cancels them.
 */
#pragma once
// https://developer.apple.com/documentation/webkit
#import <AppKit/AppKit.h>

// Needed ahead of its interface because the navigation delegate protocol names the view, while the
// view has a property of that protocol's type.
@class WKWebView;
// Breaks the same kind of cycle: the message handler protocol takes a controller, and the
// controller's method takes a handler.
@class WKUserContentController;

// https://developer.apple.com/documentation/webkit/wkscriptmessage
@interface WKScriptMessage : NSObject
@property(nonatomic, readonly) id body;
// The body is typed id because the page chooses what it posts, so check its class before using it.
@end

// https://developer.apple.com/documentation/webkit/wkscriptmessagehandler
@protocol WKScriptMessageHandler <NSObject>
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

// https://developer.apple.com/documentation/webkit/wkuserscriptinjectiontime
typedef NS_ENUM(NSInteger, WKUserScriptInjectionTime) {
    // At document start the script runs before the page's own scripts, so a global it defines is
    // there for them to use.
    WKUserScriptInjectionTimeAtDocumentStart = 0,
    WKUserScriptInjectionTimeAtDocumentEnd = 1,
};

// https://developer.apple.com/documentation/webkit/wkuserscript
@interface WKUserScript : NSObject
// https://developer.apple.com/documentation/webkit/wkuserscript/init(source:injectiontime:formainframeonly:)
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
@end

// https://developer.apple.com/documentation/webkit/wkusercontentcontroller
@interface WKUserContentController : NSObject
// https://developer.apple.com/documentation/webkit/wkusercontentcontroller/add(_:name:)
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler name:(NSString*)name;
// https://developer.apple.com/documentation/webkit/wkusercontentcontroller/adduserscript(_:)
- (void)addUserScript:(WKUserScript*)userScript;
// The controller keeps a strong reference to its message handler. A handler that also owns the web
// view therefore forms a retain cycle.
@end

// https://developer.apple.com/documentation/webkit/wkwebviewconfiguration
@interface WKWebViewConfiguration : NSObject
@property(nonatomic, strong) WKUserContentController* userContentController;
@end

// https://developer.apple.com/documentation/webkit/wknavigationaction
@interface WKNavigationAction : NSObject
@property(nonatomic, readonly, copy) NSURLRequest* request;
@end

// https://developer.apple.com/documentation/webkit/wknavigationactionpolicy
typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
    // Cancel is zero, so a zero-initialized policy blocks the navigation.
    WKNavigationActionPolicyCancel = 0,
    WKNavigationActionPolicyAllow = 1,
};

// https://developer.apple.com/documentation/webkit/wknavigationdelegate
@protocol WKNavigationDelegate <NSObject>
@optional
// https://developer.apple.com/documentation/webkit/wknavigationdelegate/webview(_:decidepolicyfor:decisionhandler:)
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
// The method is optional, so a caller checks that the delegate responds to it. An implementation
// must call the decision handler exactly once on every path.
@end

// https://developer.apple.com/documentation/webkit/wkwebview
@interface WKWebView : NSView
// https://developer.apple.com/documentation/webkit/wkwebview/init(frame:configuration:)
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration;
// https://developer.apple.com/documentation/webkit/wkwebview/navigationdelegate
@property(nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
// https://developer.apple.com/documentation/webkit/wkwebview/evaluatejavascript(_:completionhandler:)
- (void)evaluateJavaScript:(NSString*)javaScriptString
         completionHandler:(void (^)(id result, NSError* error))completionHandler;
// https://developer.apple.com/documentation/webkit/wkwebview/loadhtmlstring(_:baseurl:)
- (id)loadHTMLString:(NSString*)string baseURL:(NSURL*)baseURL;
// The navigation delegate is weak: something else has to own it, or it becomes nil and navigations
// are no longer filtered.
@end
