#include "shell/bridge/bridge_script.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "shell/foundation/origin.h"
#include "shell/bridge/command_channel.h"

namespace calvora::bridge {

namespace {

// Runs before any page script. Everything it calls later is captured here, so
// a page script that replaces fetch, JSON, TextEncoder or a prototype getter
// afterwards can neither read the token nor change what is sent. The request
// options and header records have no prototype: WebKit reads dictionary
// members and checks for Symbol.iterator on them, and an inherited getter
// would see the token. Errors reach the page as plain texts, not Error objects.
//
// Bodies leave as an ArrayBuffer (bytes) or as the JSON text itself: a Blob- or
// FormData-backed body on a custom scheme crashes WebKit's UI process when the
// native side reads it. The text goes as it is because WebKit encodes it as
// UTF-8 on its own way out; turning it into bytes here first would copy it
// twice more and leave two buffers per call for the collector.
constexpr std::string_view kScriptTemplate = R"JS((() => {
  "use strict";
  const token = @TOKEN@;
  const version = @VERSION@;
  const channel = @CHANNEL@;
  const tokenHeader = @TOKEN_HEADER@;
  const jsonType = "application/json";
  const bytesType = "application/octet-stream";

  const global = globalThis;
  const fetch = global.fetch;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const create = Object.create;
  const keys = Object.keys;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const getPrototypeOf = Object.getPrototypeOf;
  const objectPrototype = Object.prototype;
  const toText = String;
  const charCodeAt = String.prototype.charCodeAt;
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const isView = ArrayBuffer.isView;
  const arrayBufferByteLength = getter(ArrayBuffer.prototype, "byteLength");
  const arrayBufferSlice = ArrayBuffer.prototype.slice;
  const typedArrayPrototype = getPrototypeOf(Uint8Array.prototype);
  const typedArrayBuffer = getter(typedArrayPrototype, "buffer");
  const typedArrayByteOffset = getter(typedArrayPrototype, "byteOffset");
  const typedArrayByteLength = getter(typedArrayPrototype, "byteLength");
  const dataViewBuffer = getter(DataView.prototype, "buffer");
  const dataViewByteOffset = getter(DataView.prototype, "byteOffset");
  const dataViewByteLength = getter(DataView.prototype, "byteLength");
  const BlobClass = global.Blob;
  const blobSize = BlobClass ? getter(BlobClass.prototype, "size") : undefined;
  const blobArrayBuffer = BlobClass ? BlobClass.prototype.arrayBuffer : undefined;
  const responseStatus = getter(Response.prototype, "status");
  const responseText = Response.prototype.text;

  const works = (method, self) => {
    try {
      apply(method, self, []);
      return true;
    } catch {
      return false;
    }
  };
  const messageOf = (error) => {
    if (typeof error === "string") return error;
    if (error !== null && typeof error === "object" && typeof error.message === "string") return error.message;
    return toText(error);
  };
  const isCode = (code, first, last) => code >= first && code <= last;

  // Command names are plain words: anything else ("..", "%2e", "/", "?")
  // could be reshaped by the URL parser into another path.
  const isCommandName = (name) => {
    if (typeof name !== "string" || name.length === 0) return false;
    for (let i = 0; i < name.length; i++) {
      const c = apply(charCodeAt, name, [i]);
      if (!(isCode(c, 0x61, 0x7a) || isCode(c, 0x41, 0x5a) || isCode(c, 0x30, 0x39) || c === 0x5f || c === 0x2d)) {
        return false;
      }
    }
    return true;
  };
  // /^x-[a-z0-9-]+$/, without RegExp.prototype (a page script can replace exec).
  const isCommandHeaderName = (name) => {
    if (name.length < 3 || apply(charCodeAt, name, [0]) !== 0x78 || apply(charCodeAt, name, [1]) !== 0x2d) {
      return false;
    }
    for (let i = 2; i < name.length; i++) {
      const c = apply(charCodeAt, name, [i]);
      if (!(isCode(c, 0x61, 0x7a) || isCode(c, 0x30, 0x39) || c === 0x2d)) return false;
    }
    return name !== tokenHeader;
  };

  const copyOfView = (view) => {
    const typed = works(typedArrayBuffer, view);
    const buffer = apply(typed ? typedArrayBuffer : dataViewBuffer, view, []);
    const offset = apply(typed ? typedArrayByteOffset : dataViewByteOffset, view, []);
    const length = apply(typed ? typedArrayByteLength : dataViewByteLength, view, []);
    return apply(arrayBufferSlice, buffer, [offset, offset + length]);
  };

  // The body to send and its content type.
  const bodyOf = async (payload) => {
    if (payload === undefined) payload = {};
    if (payload !== null && typeof payload === "object") {
      // A plain object, the usual payload, is told by its prototype first: the byte
      // checks below answer "no" by throwing, and two throws cost more than the rest
      // of the call's script.
      const prototype = getPrototypeOf(payload);
      if (prototype === objectPrototype || prototype === null) {
        return { type: jsonType, body: toText(stringify(payload)) };
      }
      if (works(arrayBufferByteLength, payload)) {
        return { type: bytesType, body: apply(arrayBufferSlice, payload, [0]) };
      }
      if (isView(payload)) return { type: bytesType, body: copyOfView(payload) };
      if (blobSize && works(blobSize, payload)) {
        return { type: bytesType, body: await apply(blobArrayBuffer, payload, []) };
      }
    }
    throw "The payload of a command must be a plain object or bytes";
  };

  const headersOf = (options) => {
    const headers = create(null);
    if (options === undefined || options === null) return headers;
    if (typeof options !== "object") throw "The options of a command call must be an object";
    const given = options.headers;
    if (given === undefined || given === null) return headers;
    if (typeof given !== "object") throw "options.headers must be an object of texts";
    const names = keys(given);
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      const value = given[name];
      if (!isCommandHeaderName(name)) throw "Header not allowed: " + name;
      if (typeof value !== "string") throw "Header " + name + " must be text";
      headers[name] = value;
    }
    return headers;
  };

  const invoke = async (name, payload, options) => {
    if (!isCommandName(name)) throw "Unknown command";
    let request;
    try {
      const headers = headersOf(options);
      const { type, body } = await bodyOf(payload);
      headers["content-type"] = type;
      headers[tokenHeader] = token;
      request = create(null);
      request.method = "POST";
      request.headers = headers;
      request.body = body;
      request.credentials = "omit";
      request.cache = "no-store";
    } catch (error) {
      throw messageOf(error);
    }
    let status;
    let text;
    try {
      const response = await apply(fetch, global, [channel + name, request]);
      status = apply(responseStatus, response, []);
      text = await apply(responseText, response, []);
    } catch (error) {
      throw messageOf(error);
    }
    if (status !== 200) throw text;
    try {
      return parse(text);
    } catch (error) {
      throw messageOf(error);
    }
  };
  const getVersion = async () => version;

  defineProperty(global, "shellBridge", {
    value: freeze({ invoke: freeze(invoke), getVersion: freeze(getVersion) }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";

// A JavaScript string literal for any text: JSON's string syntax is a subset
// of JavaScript's, and ASCII-only output keeps U+2028/U+2029 escaped too.
std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

struct Substitution {
  std::string_view placeholder;
  std::string value;
};

// One pass over the template, so a value that happens to contain a
// placeholder's text is never substituted again.
std::string fill_template(std::string_view text, const std::vector<Substitution>& substitutions) {
  std::string filled;
  filled.reserve(text.size() + 256);
  std::size_t at = 0;
  while (at < text.size()) {
    const Substitution* match = nullptr;
    if (text[at] == '@') {
      for (const auto& substitution : substitutions) {
        if (text.substr(at).starts_with(substitution.placeholder)) match = &substitution;
      }
    }
    if (match == nullptr) {
      filled += text[at++];
      continue;
    }
    filled += match->value;
    at += match->placeholder.size();
  }
  return filled;
}

}  // namespace

std::string bridge_script(std::string_view token, std::string_view version) {
  return fill_template(kScriptTemplate,
                       {{"@TOKEN@", js_string(token)},
                        {"@VERSION@", js_string(version)},
                        {"@CHANNEL@", js_string(std::string(origin::kOrigin) + std::string(kChannelPathPrefix))},
                        {"@TOKEN_HEADER@", js_string(kTokenHeader)}});
}

}  // namespace calvora::bridge
