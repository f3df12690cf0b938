# Writes OUT, a C++ file defining kRelayScript and kPageBridgeScript (script_bridge.hpp) as the
# bytes of the compiled scripts RELAY and PAGE. Run with cmake -P at build time.

set(text "// Generated at build time from frontend/src/host/*.ts; do not edit.\n\n")
string(APPEND text "#include \"gtkhost/script_bridge.hpp\"\n\nnamespace hb::shell {\nnamespace {\n\n")
foreach(pair "Relay;${RELAY}" "PageBridge;${PAGE}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "const char k${name}Bytes[] = {${bytes}};\n\n")
endforeach()
string(APPEND text "}  // namespace\n\n")
string(APPEND text "const std::string_view kRelayScript(kRelayBytes, sizeof kRelayBytes);\n")
string(APPEND text "const std::string_view kPageBridgeScript(kPageBridgeBytes, sizeof kPageBridgeBytes);\n")
string(APPEND text "\n}  // namespace hb::shell\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
