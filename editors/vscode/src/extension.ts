// Starts `scenac lsp` for scenario scripts and hands it the workspace's
// settings: where the macro file is, the prologue, the player names.
import * as vscode from "vscode";
import { LanguageClient, LanguageClientOptions, ServerOptions } from "vscode-languageclient/node";

let client: LanguageClient | undefined;

function settings() {
  const c = vscode.workspace.getConfiguration("scenac");
  return {
    macroFile: c.get<string>("macroFile", ""),
    prologue: c.get<boolean>("prologue", false),
    name1: c.get<string>("name1", ""),
    name2: c.get<string>("name2", ""),
  };
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const command = vscode.workspace.getConfiguration("scenac").get<string>("path", "scenac");
  const server: ServerOptions = { command, args: ["lsp"] };
  const options: LanguageClientOptions = {
    documentSelector: [{ scheme: "file", language: "scenac" }, { scheme: "untitled", language: "scenac" }],
    initializationOptions: settings(),
  };
  client = new LanguageClient("scenac", "scenac", server, options);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (e) => {
      // The settings reach the server when it starts: start it again.
      if (e.affectsConfiguration("scenac") && client) {
        await client.stop();
        client = new LanguageClient("scenac", "scenac", server, { ...options, initializationOptions: settings() });
        await client.start();
      }
    }),
  );
  await client.start();
}

export async function deactivate(): Promise<void> {
  if (client) await client.stop();
}
