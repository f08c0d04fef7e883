-- Neovim's own LSP client against `scenac lsp` on the fixture workspace:
-- the editor a writer uses, not a hand-made client. Each check prints
-- "ok NAME" or "FAIL NAME: why"; the exit status says whether all passed.
-- Environment: SCENAC (the tool), WORKSPACE (a copy of tests/lsp_workspace).
local scenac, root = os.getenv("SCENAC"), os.getenv("WORKSPACE")
local failed, checks = 0, 0

local function check(name, ok, why)
  checks = checks + 1
  if ok then
    print("ok " .. name)
  else
    failed = failed + 1
    print("FAIL " .. name .. ": " .. tostring(why))
  end
end

local function finish()
  print(string.format("%d passed, %d failed", checks - failed, failed))
  vim.cmd(failed == 0 and "qall!" or "cquit 1")
end

vim.cmd("edit " .. root .. "/start.txt")
local buf = vim.api.nvim_get_current_buf()
local id = vim.lsp.start_client({ name = "scenac", cmd = { scenac, "lsp" }, root_dir = root })
vim.lsp.buf_attach_client(buf, id)
if not vim.wait(10000, function()
  local c = vim.lsp.get_client_by_id(id)
  return c and c.initialized
end) then
  check("initialize", false, "no answer in 10 s")
  finish()
end

local function request(method, params)
  local replies = vim.lsp.buf_request_sync(buf, method, params, 10000) or {}
  local r = replies[id]
  if not r then return nil, "no reply" end
  local e = r.err or r.error
  if e then return nil, vim.inspect(e) end
  return r.result
end

local function at(line, character)
  return { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
end

-- The emoji has no Shift_JIS form: an error where it stands. The server
-- speaks UTF-16 columns with this client (14 to 16: the emoji is two of
-- them); Neovim keeps byte columns of its UTF-8 buffer (23 to 27).
local diagnostics = {}
vim.wait(10000, function()
  diagnostics = vim.diagnostic.get(buf)
  return #diagnostics > 1
end)
local emoji
for _, d in ipairs(diagnostics) do
  if d.message:find("😀", 1, true) then emoji = d end
end
check("diagnostic at the unconvertible character", emoji and emoji.lnum == 3 and emoji.col == 23 and emoji.end_col == 27,
  vim.inspect(diagnostics))

-- The library's own error, on its line, as the build reports it.
local nope
for _, d in ipairs(diagnostics) do
  if d.message:find("&NOPE", 1, true) then nope = d end
end
check("the compile's error on its line", nope and nope.lnum == 6 and nope.severity == vim.diagnostic.severity.ERROR,
  vim.inspect(diagnostics))

-- Commands complete after "&", as snippets of their parameters.
local completion, err = request("textDocument/completion", at(4, 1))
local items = completion and (completion.items or completion) or {}
local found = false
for _, item in ipairs(items) do
  if item.label == "&GOTO" then found = true end
end
check("completion of commands", found, err or (#items .. " items"))

-- Definition across scripts: the scenario &GOTOTEXT names (Shift_JIS on disk).
local def, derr = request("textDocument/definition", at(5, 12))
local target = def and (def.uri and def or def[1])
check("definition in another script", target and target.uri == vim.uri_from_fname(root .. "/end.txt"),
  derr or vim.inspect(def))

-- Definition of a label in the script, from the &GOTO that names it.
def, derr = request("textDocument/definition", at(4, 7))
target = def and (def.uri and def or def[1])
check("definition of a label", target and target.range.start.line == 0, derr or vim.inspect(def))

-- Rename of the label: its line and the jump, refused for a name taken.
local edit, rerr = request("textDocument/rename", { textDocument = at(0, 0).textDocument, position = at(0, 0).position, newName = "最初" })
local edits = edit and edit.changes and edit.changes[vim.uri_from_bufnr(buf)] or {}
check("rename of a label", #edits == 2, rerr or vim.inspect(edit))
local _, taken = request("textDocument/rename", { textDocument = at(0, 0).textDocument, position = at(0, 0).position, newName = "a b" })
check("rename refuses an invalid name", taken ~= nil, "accepted")

-- Hover on a macro shows its expansion.
local hover, herr = request("textDocument/hover", at(1, 2))
local text = hover and hover.contents and (hover.contents.value or hover.contents) or ""
check("hover of a macro", type(text) == "string" and text:find("こんにちは", 1, true) ~= nil, herr or vim.inspect(hover))

-- Labels complete after &GOTO.
completion, err = request("textDocument/completion", at(4, 6))
items = completion and (completion.items or completion) or {}
found = false
for _, item in ipairs(items) do
  if item.label == "始め" then found = true end
end
check("completion of labels", found, err or vim.inspect(items))

finish()
